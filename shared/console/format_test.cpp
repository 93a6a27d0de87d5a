#include "console/format.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<std::string> records(const char* format, std::vector<con::Value> values) {
  const con::Format f(format);
  std::vector<std::string> out;
  con::build_records(
      f, values, [](void* c, std::string_view r) { static_cast<std::vector<std::string>*>(c)->emplace_back(r); },
      &out);
  return out;
}

TEST(FormatRecords, TextSkipsAndEditsInOrder) {
  EXPECT_EQ(records("(1X,'AND',F6.2,' M ABOVE GROUND')", {1.5f}),
            (std::vector<std::string>{" AND  1.50 M ABOVE GROUND"}));
  // After the last value the text and slashes up to the next data item run.
  EXPECT_EQ(records("(1X,'SITE ATTENUATION IS',F8.2,' DB'//)", {23.68f}),
            (std::vector<std::string>{" SITE ATTENUATION IS   23.68 DB", "", ""}));
  EXPECT_EQ(records("(1X,'VSWR =',F12.4,' AND',F6.1)", {2.5f}), (std::vector<std::string>{" VSWR =      2.5000 AND"}));
  // Repeat counts, and a complex value taking two items.
  EXPECT_EQ(records("(2F10.3)", {12.5f, -3.25f}), (std::vector<std::string>{"    12.500    -3.250"}));
  EXPECT_EQ(records("(1X,F6.1,2X,5F13.3)", {30.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f}).front().size(), 74u);
  // Doubled apostrophes stand for one; trailing skips write nothing.
  EXPECT_EQ(records("('IT''S',3X)", {}), (std::vector<std::string>{"IT'S"}));
  EXPECT_EQ(records("(I5)", {std::int32_t{7}}), (std::vector<std::string>{"    7"}));
  // More values than items: the format starts again on a new record.
  EXPECT_EQ(records("(F5.1)", {1.0f, 2.0f}), (std::vector<std::string>{"  1.0", "  2.0"}));
  // A bare X skips one column.
  EXPECT_EQ(records("(I2,X,I2)", {std::int32_t{1}, std::int32_t{2}}), (std::vector<std::string>{" 1  2"}));
}

TEST(FormatRecords, SkipsAndLongRecords) {
  // Skips up to and past the blanks stored in one piece, before a field and
  // before a text.
  for (int skip : {1, 31, 32, 33, 100}) {
    const std::string gap(static_cast<std::size_t>(skip), ' ');
    const std::string n = std::to_string(skip);
    EXPECT_EQ(records(("(F4.1," + n + "X,F4.1)").c_str(), {1.0f, 2.0f}),
              (std::vector<std::string>{" 1.0" + gap + " 2.0"}))
        << skip;
    EXPECT_EQ(records(("(F4.1," + n + "X,'T'," + n + "X)").c_str(), {1.0f}),
              (std::vector<std::string>{" 1.0" + gap + "T"}))
        << skip;
  }
  // Records far longer than the tables' (the maximum length can be set
  // high), with fields and text behind the long part, and the next record
  // short again.
  const std::string wide = std::string(3000, ' ') + "END" + std::string(37, ' ') + "2.500" +
                           std::string(5000, ' ') + "-1.0";
  EXPECT_EQ(records("(3000X,'END',F42.3,F5004.1)", {2.5f, -1.0f, 7.0f}),
            (std::vector<std::string>{wide, std::string(3000, ' ') + "END" + std::string(37, ' ') + "7.000"}));
  EXPECT_EQ(records("(F6.1)", {3.0f}), (std::vector<std::string>{"   3.0"}));
  // Items past the last value take no memory: 10^10 columns of fields, one
  // of them written (the allocator's mapped bytes tell; under a sanitizer's
  // allocator they read 0).
  const auto huge = records("(100000F100000.1)", {1.0f});
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0], std::string(99997, ' ') + "1.0");
  EXPECT_LT(mallinfo2().hblkhd, std::size_t{1} << 30);
}

TEST(FormatRecords, TheReceiverMayUseTheRoomAroundARecord) {
  // A receiver that frames each record in place (as the screen and the files
  // do) leaves the next records as they would be.
  const con::Format f("(1X,F6.1,2X,2F13.3/' NEXT',I5)");
  const con::Value values[] = {30.0f, 157.5f, -31.9f, std::int32_t{7}, 1.0f, 2.0f, 3.0f};
  std::vector<std::string> got;
  con::build_records_in_place(
      f, values,
      [](void* c, char* rec, std::size_t size) {
        static_cast<std::vector<std::string>*>(c)->emplace_back(rec, size);
        std::memset(rec - con::kRecordFront, '#', con::kRecordFront);
        std::memset(rec + size, '#', con::kRecordBack);
      },
      &got);
  EXPECT_EQ(got, (std::vector<std::string>{"   30.0        157.500      -31.900", " NEXT    7",
                                           "    1.0          2.000        3.000", " NEXT"}));
}

TEST(FormatRecords, MalformedFormatsAreRefused) {
  for (const char* bad : {"", "1X", "(F10)", "(Q5)", "('open)", "(F10.3", "(0F5.1)", "(I0)"}) {
    EXPECT_THROW(con::Format{bad}, std::invalid_argument) << bad;
  }
}

TEST(DecodeRecord, FieldsByColumns) {
  const con::Format pair("(2F10.3)");
  float a = -1, b = -1;
  const con::Slot slots[] = {{&a, nullptr}, {&b, nullptr}};
  EXPECT_EQ(con::decode_record(pair, "    12.500", slots), 0);  // short record: blank-filled
  EXPECT_EQ(a, 12.5f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(con::decode_record(pair, "      9000   -3.25E1", slots), 0);
  EXPECT_EQ(a, 9.0f);
  EXPECT_EQ(b, -32.5f);
  std::int32_t n = 0;
  const con::Slot count[] = {{nullptr, &n}};
  EXPECT_EQ(con::decode_record(con::Format("(I5)"), "*****", count), 2514);
  EXPECT_EQ(con::decode_record(pair, "    12.5x0", slots), 2519);
  // In a read, text and skips pass over their columns; a bare X is one.
  EXPECT_EQ(con::decode_record(con::Format("('H=',F4.1,X,F4.1)"), "xx12.5x-3.2", slots), 0);
  EXPECT_EQ(a, 12.5f);
  EXPECT_EQ(b, -3.2f);
}

}  // namespace
