/*
 * Converts an FPGA reset profile to and from a fixed-size byte image and checks whether its values
 * are within limits. Both directions walk the same field sequence with a moving offset, so any
 * change of order, width or array length must be made in encoder and decoder alike. Decoding
 * accepts any bytes, so a caller that needs sane values runs zpIsValidResetProfile on the result.
 */
#include "zpResetProfile.h"

#include "platform/byteorder.h"

#include <cstddef>
#include <cstring>

namespace
{

// Walks the fields in layout order, one little-endian word at a time.
class ProfileWriter
{
public:
    explicit ProfileWriter(zpTResetProfileBytes& bytes) : m_bytes(bytes) {}
    void Word(uint32_t value)
    {
        // The offset is not checked against the buffer, so the fields written must add up to no
        // more than the array's size. The sixth word, for example, starts at offset 20 and leaves
        // the offset at 24.
        zpPutLE32(m_bytes.data() + m_offset, value);
        m_offset += 4;
    }
    void Bytes(const uint8_t* data, size_t length)
    {
        std::memcpy(m_bytes.data() + m_offset, data, length);
        m_offset += length;
    }

private:
    zpTResetProfileBytes& m_bytes;
    size_t m_offset = 0;
};

class ProfileReader
{
public:
    explicit ProfileReader(const zpTResetProfileBytes& bytes) : m_bytes(bytes) {}
    uint32_t Word()
    {
        const uint32_t value = zpGetLE32(m_bytes.data() + m_offset);
        m_offset += 4;
        return value;
    }
    void Bytes(uint8_t* data, size_t length)
    {
        std::memcpy(data, m_bytes.data() + m_offset, length);
        m_offset += length;
    }

private:
    const zpTResetProfileBytes& m_bytes;
    size_t m_offset = 0;
};

} // namespace

zpTResetProfileBytes zpEncodeResetProfile(const zpTFPGAResetProfile& profile)
{
    zpTResetProfileBytes bytes{};
    ProfileWriter out(bytes);
    out.Word(profile.magic);
    out.Word(profile.configFileLocation);
    out.Word(profile.configFileLength);
    out.Word(profile.doneWaitUS);
    out.Word(profile.resetWaitUS);
    out.Word(profile.registerWaitUS);
    for (uint32_t word : profile.padBytes1)
    {
        out.Word(word);
    }
    // Arrays are written in full whatever the entry counts say, which keeps later fields at fixed
    // offsets and carries unused slots through a round trip.
    for (uint32_t word : profile.wireInValues)
    {
        out.Word(word);
    }
    out.Word(profile.registerEntryCount);
    for (const zpTRegisterEntry& entry : profile.registerEntries)
    {
        out.Word(entry.address);
        out.Word(entry.data);
    }
    out.Word(profile.triggerEntryCount);
    for (const zpTTriggerEntry& entry : profile.triggerEntries)
    {
        out.Word(entry.address);
        out.Word(entry.mask);
    }
    // This field is a byte array, so it is copied as it stands; going through Word would imply a
    // byte order it does not have.
    out.Bytes(profile.padBytes2, sizeof profile.padBytes2);
    return bytes;
}

zpTFPGAResetProfile zpDecodeResetProfile(const zpTResetProfileBytes& bytes)
{
    zpTFPGAResetProfile profile{};
    ProfileReader in(bytes);
    profile.magic = in.Word();
    profile.configFileLocation = in.Word();
    profile.configFileLength = in.Word();
    profile.doneWaitUS = in.Word();
    profile.resetWaitUS = in.Word();
    profile.registerWaitUS = in.Word();
    for (uint32_t& word : profile.padBytes1)
    {
        word = in.Word();
    }
    for (uint32_t& word : profile.wireInValues)
    {
        word = in.Word();
    }
    profile.registerEntryCount = in.Word();
    for (zpTRegisterEntry& entry : profile.registerEntries)
    {
        entry.address = in.Word();
        entry.data = in.Word();
    }
    profile.triggerEntryCount = in.Word();
    for (zpTTriggerEntry& entry : profile.triggerEntries)
    {
        entry.address = in.Word();
        entry.mask = in.Word();
    }
    in.Bytes(profile.padBytes2, sizeof profile.padBytes2);
    return profile;
}

bool zpIsValidResetProfile(const zpTFPGAResetProfile& profile)
{
    if (profile.doneWaitUS > ZP_RESETPROFILE_MAX_WAIT_US ||
        profile.resetWaitUS > ZP_RESETPROFILE_MAX_WAIT_US ||
        profile.registerWaitUS > ZP_RESETPROFILE_MAX_WAIT_US)
    {
        return false;
    }
    // Must come before the loop below, which uses the trigger count to index a fixed array. A
    // count equal to the maximum is accepted.
    if (profile.registerEntryCount > ZP_RESETPROFILE_MAX_REGISTER_ENTRIES ||
        profile.triggerEntryCount > ZP_RESETPROFILE_MAX_TRIGGER_ENTRIES)
    {
        return false;
    }
    for (uint32_t index = 0; index < profile.triggerEntryCount; ++index)
    {
        const uint32_t address = profile.triggerEntries[index].address;
        // Trigger addresses run from 0x40 to 0x5F inclusive, 32 in all; 0x3F and 0x60 are refused.
        // Slots beyond the count are ignored, so leftover values there do no harm.
        if (address < 0x40 || address > 0x5F)
        {
            return false;
        }
    }
    return true;
}
