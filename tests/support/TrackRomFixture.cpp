/*
 * Lays out the track-editing pages from the bottom up: descriptors and texts, then the tables that
 * list pages and the pages that list entries, and last the sub-page record that lists the tables.
 * The links are plain addresses and record numbers, so the order of the writes is free as long as
 * both ends agree.
 */
#include "support/TrackRomFixture.h"

#include "ui/modes/EditTrack.h"

namespace zarquin::test
{

TrackRomFixture::TrackRomFixture()
{
    namespace t = ui::editTrack;

    writeNamedDescriptor (t::volume, 0, 0, 0, 127, 0, 0xC09600, "VOL");
    writeNamedDescriptor (t::channel, 0, 0, 0, 15, 8, 0xC09604, "CH");
    writeNamedDescriptor (t::soundNumber, 0, 0, 0, 99, 16, 0xC09608, "SND");
    writeRomText (0xC0960C, "--");
    // The last argument, 0x40, is the cursor-skip flag, so page 204 offers the cursor nothing to
    // stop on.
    writeNamedDescriptor (t::pan, 0, 0, 0, 127, 4, 0xC09610, "PAN", 0x40);
    writeNamedDescriptor (t::transposeOctave, 0, 12, -4, 4, 0, 0xC09614, "O");
    writeNamedDescriptor (t::transposeSemitone, 0, 1, -12, 12, 6, 0xC09616, "S");
    writeNamedDescriptor (t::controller72, 0, 0, 0, 127, 16, 0xC09618, "C");

    // Table records sit at 4 times the table number, here 40, 44 and 48, clear of the pages from
    // 200 up.
    writePageRecord (4 * trackTable, 0xC0A200, 0, 3);
    writeItems (0xC0A200, { pageItem (200), pageItem (204), pageItem (208) });
    writePageRecord (4 * emptyTable, 0xC0A208, 0, 2);
    writeItems (0xC0A208, { pageItem (204), pageItem (204) });

    writePageRecord (200, 0xC0A210, 0, 3);
    writeItems (0xC0A210, { addressItem (t::volume), addressItem (t::channel), addressItem (t::soundNumber) });
    writePageRecord (204, 0xC0A220, 0, 2);
    writeItems (0xC0A220, { addressItem (0xC0960C), addressItem (t::pan) });
    writePageRecord (208, 0xC0A230, 0, 3);
    writeItems (0xC0A230, { addressItem (t::transposeOctave), addressItem (t::transposeSemitone), addressItem (t::controller72) });

    // "RAM " is padded so that all five names are four characters long.
    writeListDescriptor (t::bankName, 0, 0, 0xC09620, "B", 0x50, 0xC09700, { "RAM ", "ROM1", "BNK2", "BNK3", "ROM2" });
    writeNamedDescriptor (t::bankSelect, 0, 0, 0, 127, 8, 0xC09624, "BS");
    writeNamedDescriptor (t::program, 0, 0, 0, 127, 16, 0xC09628, "P");
    writeNamedDescriptor (t::soundName, 0, 0, 0, 0, 0, 0xC0962C, "N");
    writeNamedDescriptor (t::keyLow, 0, 6, 0, 127, 0, 0xC09630, "L");
    writeNamedDescriptor (t::keyHigh, 0, 6, 0, 127, 8, 0xC09632, "H");
    writePageRecord (4 * bankTable, 0xC0A240, 0, 3);
    writeItems (0xC0A240, { pageItem (212), pageItem (216), pageItem (220) });
    writePageRecord (220, 0xC0A260, 0, 2);
    writeItems (0xC0A260, { addressItem (t::keyLow), addressItem (t::keyHigh) });
    writePageRecord (212, 0xC0A250, 0, 3);
    writeItems (0xC0A250, { addressItem (t::bankName), addressItem (t::bankSelect), addressItem (t::program) });
    // A single entry needs no list: the record points straight at the descriptor.
    writePageRecord (216, t::soundName, 0, 1);

    // The record opens with 2, one less than its three sub-pages; their tables follow from byte 4
    // in sub-page order.
    rom.write16 (t::subPages, 2);
    writeItems (t::subPages + 4, { tableItem (trackTable), tableItem (emptyTable), tableItem (bankTable) });
}

} // namespace zarquin::test
