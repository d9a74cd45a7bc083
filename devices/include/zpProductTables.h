#pragma once
// The built-in product tables: one row per board model (and per bare USB controller), grouped by
// the device kind that serves it. Row order matters: lookups take the first match and
// enumeration lists devices row by row.

#include "zpTavrelTypes.h"

#include <cstddef>
#include <span>
#include <vector>

// The controllers' own product IDs, which have no zpEProduct constant.
enum : int32_t
{
    ZP_PRODUCT_BARE_FX2 = 10000,
    ZP_PRODUCT_BARE_FX3 = 10001,
    ZP_PRODUCT_FX3_BOOTLOADER = 10002,
    ZP_PRODUCT_FX3_PROGRAMMER = 10003,
};

// The USB vendor IDs of the tables: the boards' own and the controller chip maker's.
constexpr uint32_t ZP_USB_VENDOR_BOARDS = 0x2F1D;
constexpr uint32_t ZP_USB_VENDOR_CONTROLLER = 0x04B4;

// True when a row of that built-in table has this product ID (custom rows do not count).
bool IsFX2Product(uint32_t productID);
bool IsFX3Product(uint32_t productID);
bool IsTRXProduct(uint32_t productID);

// The built-in tables: USB 2.0 (23 rows), USB 3.0 (36 rows), PCI Express (4 rows).
const zpTProductEntry* GetFX2Products(size_t& count);
const zpTProductEntry* GetFX3Products(size_t& count);
const zpTProductEntry* GetPCIeProducts(size_t& count);
std::span<const zpTProductEntry> FX2Products();
std::span<const zpTProductEntry> FX3Products();
std::span<const zpTProductEntry> TRXBuiltInProducts();
std::span<const zpTProductEntry> PCIeProducts();

// The TRX table followed by the custom devices derived from it, exactly as the TRX kind's probe
// table is built.
std::vector<zpTProductEntry> GetTRXProducts();
