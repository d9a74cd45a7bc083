#pragma once
// Interface class identifiers in their usual text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zpPlatform
{

struct Guid
{
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    std::array<uint8_t, 8> data4{};

    bool operator==(const Guid&) const = default;

    // Upper-case hexadecimal digits in braces.
    std::string ToString() const;
    // Accepts the braced form in either letter case; nullopt for anything else.
    static std::optional<Guid> Parse(std::string_view text);
};

// Device paths name the class in lower case, as the system writes them.
std::string ToLowerCaseString(const Guid& guid);

// The system's class of all USB devices; every USB device raises notifications for it.
inline constexpr Guid USB_DEVICE_CLASS{
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// The class under which the boards' USB driver publishes their interfaces.
inline constexpr Guid BOARD_USB_INTERFACE_CLASS{
    0x5E3A9C71, 0x2B84, 0x4D6F, {0xA1, 0xC9, 0x3F, 0x7E, 0x0B, 0x6D, 0x8A, 0x25}};

} // namespace zpPlatform
