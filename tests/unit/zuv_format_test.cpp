// The format layer the extractor and the packer share: stamps both ways
// with their one clamping rule, the MZ image end, the host's DOS attributes.
#include <gtest/gtest.h>

#include "format/zuv_format.h"

namespace {

// Every time within the range keeps its fields (seconds in steps of two);
// before 1980 is the first stamp, after 2107 the last, month and day and
// time of day included.
TEST(DosStamp, InRangeTimesKeepTheirFieldsAndOthersClampToAnEnd) {
    struct Case {
        DosTime time;
        uint32_t stamp;
        DosTime back;
    } cases[] = {
        {{1980, 1, 1, 0, 0, 0}, 0x00210000u, {1980, 1, 1, 0, 0, 0}},
        {{1996, 7, 5, 17, 22, 25}, 0x20E58ACCu, {1996, 7, 5, 17, 22, 24}},
        {{2107, 12, 31, 23, 59, 59}, 0xFF9FBF7Du, {2107, 12, 31, 23, 59, 58}},
        {{1979, 12, 31, 23, 59, 59}, 0x00210000u, {1980, 1, 1, 0, 0, 0}},
        {{1900, 6, 15, 12, 0, 0}, 0x00210000u, {1980, 1, 1, 0, 0, 0}},
        {{2108, 1, 1, 0, 0, 0}, 0xFF9FBF7Du, {2107, 12, 31, 23, 59, 58}},
        {{2200, 6, 15, 12, 0, 0}, 0xFF9FBF7Du, {2107, 12, 31, 23, 59, 58}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dos_stamp_of(&c.time), c.stamp) << c.time.year;
        DosTime back;
        dos_time_of(c.stamp, &back);
        EXPECT_EQ(back.year, c.back.year);
        EXPECT_EQ(back.month, c.back.month);
        EXPECT_EQ(back.day, c.back.day);
        EXPECT_EQ(back.hour, c.back.hour);
        EXPECT_EQ(back.minute, c.back.minute);
        EXPECT_EQ(back.second, c.back.second);
        EXPECT_EQ(dos_stamp_of(&back), c.stamp) << "a stamp read back is the same stamp";
    }
}

// The image ends where the header's last-page bytes and page count put it,
// never before the file's start.
TEST(MzImageEnd, PagesAndLastPageBytes) {
    struct Case {
        uint16_t last_page_bytes, pages;
        int32_t end;
    } cases[] = {
        {0, 1, 512},
        {100, 1, 100},
        {0x1E, 0x22, 33 * 512 + 0x1E},
        {0, 0, 0},
        {100, 0, 0},
        {600, 0, 88},  // a last page longer than a page reaches past the start
        {0, 0xFFFF, 0xFFFF * 512},
        {0xFFFF, 0xFFFF, 0xFFFE * 512 + 0xFFFF},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mz_image_end(c.last_page_bytes, c.pages), c.end) << c.last_page_bytes << " " << c.pages;
}

// A host file's attributes: the stored bits where there are some, else the
// archive bit for a file; the directory bit from the file's kind alone;
// read-only from either side.
TEST(HostAttributes, StoredBitsTheFilesKindAndItsPermissions) {
    struct Case {
        int stored;
        bool directory, writable;
        unsigned bits;
    } cases[] = {
        {-1, false, true, DOS_ATTR_ARCHIVE},
        {-1, true, true, DOS_ATTR_DIRECTORY},
        {-1, false, false, DOS_ATTR_ARCHIVE | DOS_ATTR_READ_ONLY},
        {DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, false, true, DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM},
        {DOS_ATTR_DIRECTORY | DOS_ATTR_ARCHIVE, false, true, DOS_ATTR_ARCHIVE},
        {0, true, true, DOS_ATTR_DIRECTORY},
        {DOS_ATTR_READ_ONLY, false, true, DOS_ATTR_READ_ONLY},
        {DOS_ATTR_READ_ONLY, true, true, DOS_ATTR_READ_ONLY | DOS_ATTR_DIRECTORY},
    };
    for (const Case &c : cases)
        EXPECT_EQ(host_dos_attributes(c.stored, c.directory, c.writable), c.bits) << c.stored << c.directory << c.writable;
    struct Text {
        const char *text;
        int value;
    } texts[] = {{"0x20", 0x20}, {"0X21", 0x21}, {"27", 0x27}, {" 0x1", 1}, {"0x123", 0x23}, {"", -1}, {"none", -1}};
    for (const Text &t : texts) EXPECT_EQ(dos_attribute_value(t.text), t.value) << t.text;
}

}  // namespace
