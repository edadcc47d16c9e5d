/*
 * Loads the expected ROM checksums from a text file and appends newly learned ones to it. Loading
 * settles on one of three states, absent, unreadable or read, and both the search report and a
 * later append depend on it. The append builds the whole new text in memory, writes it to a
 * temporary file and swaps that in; the text, list and state held here change only after the swap
 * has worked.
 */
#include "plugin/RomChecksumFile.h"

#include "plugin/BoundedFileReader.h"

#include <cstdio>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace zarquin
{

RomChecksumFile RomChecksumFile::read (const juce::File& instrumentFolder)
{
    RomChecksumFile result;
    result.file = instrumentFolder.getChildFile (juce::String (romChecksumsFileName.data()));

    // A dangling link, or anything else that stands under the name, is not "no file": its
    // lines might exist, so nothing is taken on trust and nothing is written over it.
    const bool present = result.file.exists() || result.file.isSymbolicLink();

    // The result keeps its default state, absent, but already knows its path, so record() can
    // create the file later.
    if (! present)
        return result;

    std::vector<uint8_t> bytes;

    if (! BoundedFileReader::readFile (result.file, maxRomChecksumsFileSize, bytes))
    {
        result.state = RomChecksumFileState::unreadable;
        return result;
    }

    result.state = RomChecksumFileState::read;
    result.text.assign (bytes.begin(), bytes.end());
    result.list = parseRomChecksumList (result.text);
    return result;
}

RomSetReport RomChecksumFile::startReport() const
{
    RomSetReport report;
    report.checksumFile = state;
    report.checksumFolder = file.getParentDirectory().getFullPathName().toStdString();
    return report;
}

bool RomChecksumFile::record (const std::array<std::optional<uint32_t>, 4>& crcs)
{
    if (state == RomChecksumFileState::unreadable)
        return false;

    auto newText = state == RomChecksumFileState::read ? text
                                                                 : std::string ("# CRC-32 of each ROM file\n");
    bool added = false;

    for (std::size_t i = 0; i < crcs.size(); ++i)
    {
        if (! crcs[i].has_value())
            continue;

        // A last line without a line break, as hand-edited text may have, would otherwise run into
        // the first added line.
        if (! newText.empty() && newText.back() != '\n')
            newText += '\n';

        char line[80];
        // The checksum is padded with zeros to eight digits: 0x1a2b is written as 00001a2b.
        std::snprintf (line, sizeof line, "%-22s %08x\n", romFiles[i].name.data(), static_cast<unsigned> (*crcs[i]));
        newText += line;
        added = true;
    }

    if (! added || newText.size() > maxRomChecksumsFileSize)
        return false;

    // Replacing a file can depend on the rights of its folder rather than its own, so a read-only
    // file is turned away here.
    if (state == RomChecksumFileState::read && ! file.hasWriteAccess())
        return false;

    if (file.getParentDirectory().createDirectory().failed())
        return false;

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (newText.data(), newText.size()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    // The stream is closed by now, so the size on disk shows whether all the bytes arrived.
    if (temporary.getFile().getSize() != static_cast<juce::int64> (newText.size()))
        return false;

   #if ! JUCE_WINDOWS
    mode_t mode = S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH;
    struct stat existing {};

    // The mask keeps the permission bits and drops the file type: 0100600 for a regular file gives
    // 0600.
    if (state == RomChecksumFileState::read && ::stat (file.getFullPathName().toRawUTF8(), &existing) == 0)
        mode = existing.st_mode & 07777;

    if (::chmod (temporary.getFile().getFullPathName().toRawUTF8(), mode) != 0)
        return false;
   #endif

    if (! temporary.overwriteTargetFileWithTemporary())
        return false;

    text = std::move (newText);
    list = parseRomChecksumList (text);
    state = RomChecksumFileState::read;
    return true;
}

} // namespace zarquin
