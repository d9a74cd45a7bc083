#pragma once
// The classes behind RunFlashOperation: operations (page programming, erasing, the FMC EEPROM
// write) over back ends for the two flash memories.

#include "FlashOperation.h"

#include <cstdio>
#include <memory>

class FlashParameters
{
public:
    FlashParameters(zpCTavrel* device, FlashProgressCallback progress, wxString* message)
        : m_device(device), m_progress(std::move(progress)), m_message(message)
    {
    }
    virtual ~FlashParameters() = default;

protected:
    bool Report(float percent) const { return !m_progress || m_progress(percent); }
    void SetMessage(const wxString& text) const { *m_message = text; }

    zpCTavrel* m_device;
    FlashProgressCallback m_progress;
    wxString* m_message;

    friend class FlashOperationsImpl;
};

class ProgrammerBase : public FlashParameters
{
public:
    explicit ProgrammerBase(const FlashParameters& parameters) : FlashParameters(parameters) {}

    // Opens the file and runs Program on it; the success message on success.
    bool ProgramFile(const wxString& path);

protected:
    virtual bool Program(std::FILE* file) = 0;
};

class FlashImplBase : public FlashParameters
{
public:
    FlashImplBase(const FlashParameters& parameters, const zpTFlashLayout& layout)
        : FlashParameters(parameters), m_layout(layout)
    {
    }

    virtual bool EraseSectors(uint32_t first, uint32_t last, float endPercent) = 0;
    virtual bool WritePages(uint32_t length, const uint8_t* data, uint32_t page) = 0;
    virtual bool FinishProgramming(uint32_t startSector, uint32_t length) = 0;
    virtual bool SetQuadEnableBit() = 0;
    // Whether the back end can address blocks starting at these pages; the message says why not.
    virtual bool CanWritePages(uint32_t firstPage, uint32_t lastBlockPage) { return true; }

    const zpTFlashLayout& Layout() const { return m_layout; }
    // Both sectors within the user sectors (first <= last); otherwise the message says why.
    bool CheckUserSectors(uint64_t first, uint64_t last);

protected:
    zpTFlashLayout m_layout;
};

class FPGAFlashImpl : public FlashImplBase
{
public:
    using FlashImplBase::FlashImplBase;

    bool EraseSectors(uint32_t first, uint32_t last, float endPercent) override;
    bool WritePages(uint32_t length, const uint8_t* data, uint32_t page) override;
    bool FinishProgramming(uint32_t startSector, uint32_t length) override { return true; }
    bool SetQuadEnableBit() override;
    bool CanWritePages(uint32_t firstPage, uint32_t lastBlockPage) override;

private:
    bool ConfigureFlashLoader();
    bool CommunicationError(int step, int error);

    bool m_loaderConfigured = false;
};

class SystemFlashImpl : public FlashImplBase
{
public:
    using FlashImplBase::FlashImplBase;

    bool EraseSectors(uint32_t first, uint32_t last, float endPercent) override;
    bool WritePages(uint32_t length, const uint8_t* data, uint32_t page) override;
    bool FinishProgramming(uint32_t startSector, uint32_t length) override;
    bool SetQuadEnableBit() override { return false; }
};

// The back end of a flash operation, made for its target.
class FlashOperationsImpl
{
public:
    FlashOperationsImpl(const FlashParameters& parameters, const FlashTarget& target);

protected:
    std::unique_ptr<FlashImplBase> m_flash;
};

class FlashProgrammer : public ProgrammerBase, public FlashOperationsImpl
{
public:
    FlashProgrammer(const FlashParameters& parameters, const FlashProgramData& data);

protected:
    bool Program(std::FILE* file) override;

private:
    bool SkipToConfigurationData(std::FILE* file);

    const FlashProgramData& m_data;
};

class FlashEraser : public FlashParameters, public FlashOperationsImpl
{
public:
    FlashEraser(const FlashParameters& parameters, const FlashEraseRangeData& data);
    bool Erase();

private:
    const FlashEraseRangeData& m_data;
};

class FlashAllEraser : public FlashParameters, public FlashOperationsImpl
{
public:
    FlashAllEraser(const FlashParameters& parameters, const FlashEraseAllData& data);
    bool Erase();
};

class I2CProgrammer : public ProgrammerBase
{
public:
    static constexpr long kMaxFileSize = 16384;

    I2CProgrammer(const FlashParameters& parameters, const FMCEEPROMProgramData& data);

    // The region programming's progress, mapped onto 10 to 100 percent.
    static void ReportProgress(int32_t total, int32_t done, void* context);

protected:
    bool Program(std::FILE* file) override;

private:
    const FMCEEPROMProgramData& m_data;
    uint32_t m_region;
};
