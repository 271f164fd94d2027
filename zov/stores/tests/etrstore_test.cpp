/*
 * Runs an EtrStore in a temporary folder and checks both what its calls return and the bytes they
 * leave in its four files. Records lie in data.etr from offset 1024, and index.etr has a 4-byte
 * offset per Id, with slot 0 unused. Freed blocks are chained through data.etr from list heads in
 * free.etr, while freed Ids are stacked in admin.etr. Tests that alter a file first let the store
 * go out of scope, then open a new one on the same folder.
 */
#include "zov/stores/etrstore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/bytes.h"
#include "zov/stores/tests/storeerror_matchers.h"
#include "zov/stores/tests/tempfolder.h"

using namespace platform::bytes;

namespace {

// The image of a tuple holding one string (or nothing, for an empty text).
std::string Image(const std::string& text) {
  // A 12-byte head (total length, element count, checksum), then 5 bytes for the element, then its
  // text. For alpha that is 12 + 5 + 5 = 22 bytes.
  uint32_t count = text.empty() ? 0 : 1;
  std::string image(12 + 5 * count, '\0');
  uint8_t* head = reinterpret_cast<uint8_t*>(image.data());
  PutU32(head, static_cast<uint32_t>(image.size() + text.size()));
  PutU32(head + 4, count);
  if (count == 1) {
    PutU32(head + 12, static_cast<uint32_t>(text.size()));
    head[16] = 3;
  }
  image += text;
  // The checksum adds up every byte except its own four. In the empty image the only other byte
  // that is not zero is the length 12, so the sum is 12 too.
  uint32_t sum = 0;
  for (size_t i = 0; i < image.size(); ++i) {
    if (i < 8 || i > 11) sum += static_cast<uint8_t>(image[i]);
  }
  PutU32(reinterpret_cast<uint8_t*>(image.data()) + 8, sum);
  return image;
}

TEST(EtrStore, EmptyTupleIsTheFirstRecordAt1024) {
  TempFolder temp;
  std::string folder = temp / "ETRStore";
  EtrStore store(folder);
  EXPECT_EQ(store.Put(Image("")), 1);
  EXPECT_EQ(ReadWholeFile(folder + "/data.etr"),
            std::string(1024, '\0') + std::string("\x0c\0\0\0\0\0\0\0\x0c\0\0\0", 12));
  // Slot 0 is zero and slot 1 holds 0x400 = 1024, so Ids start at 1.
  EXPECT_EQ(ReadWholeFile(folder + "/index.etr"), std::string("\0\0\0\0\0\x04\0\0", 8));
  EXPECT_EQ(store.Get(1), Image(""));
  EXPECT_EQ(store.Size(1), 12);
}

TEST(EtrStore, FreedBlocksKeepTheirLengthAndLink) {
  TempFolder temp;
  std::string folder = temp / "s";
  EtrStore store(folder);
  // Four images of 22 bytes each, at 1024, 1046, 1068 and 1090.
  for (const char* text : {"alpha", "bravo", "delta", "gamma"}) store.Put(Image(text));
  store.Delete(1);
  store.Delete(3);
  std::string data = ReadWholeFile(folder + "/data.etr");
  // Block of Id 3 (offset 1024 + 2 x 22): length 22, link to Id 1's block, zeros.
  EXPECT_EQ(data.substr(1068, 22),
            std::string("\x16\0\0\0\0\x04\0\0", 8) + std::string(14, '\0'));
  // The list head for blocks of length n is at 4 * n in free.etr. Id 3 was freed last, so its
  // block is the head.
  EXPECT_EQ(U32At(ReadWholeFile(folder + "/free.etr"), 4 * 22), 1068u);
  EXPECT_EQ(store.FreeStats(), (std::vector<std::pair<int64_t, int64_t>>{{22, 2}}));
  EXPECT_FALSE(store.Get(3).has_value());

  // The Id freed last is given out first, and an image of the same length takes the block at the
  // head of its list.
  EXPECT_EQ(store.Put(Image("omega")), 3);
  EXPECT_EQ(U32At(ReadWholeFile(folder + "/index.etr"), 12), 1068u);
  EXPECT_EQ(store.Get(3), Image("omega"));
  // The image is 28 bytes and no block of that length is free, so Id 1 is reused while the data
  // goes to the end of the file.
  EXPECT_EQ(store.Put(Image("longer text")), 1);
  EXPECT_EQ(U32At(ReadWholeFile(folder + "/index.etr"), 4), 1024u + 4 * 22);
}

// An image of unchanged length is overwritten where it is. One of 29 bytes moves to the end, the
// index slot follows it, and the old 22 bytes join the free list. The Id stays the same, and an
// unused Id gives false.
TEST(EtrStore, PutBackInPlaceOrMoved) {
  TempFolder temp;
  std::string folder = temp / "s";
  EtrStore store(folder);
  store.Put(Image("alpha"));
  EXPECT_TRUE(store.PutBack(1, Image("omega")));
  EXPECT_EQ(U32At(ReadWholeFile(folder + "/index.etr"), 4), 1024u);
  EXPECT_TRUE(store.PutBack(1, Image("a longer one")));
  EXPECT_EQ(U32At(ReadWholeFile(folder + "/index.etr"), 4), 1024u + 22);
  EXPECT_EQ(store.Get(1), Image("a longer one"));
  EXPECT_EQ(store.FreeStats(), (std::vector<std::pair<int64_t, int64_t>>{{22, 1}}));
  EXPECT_FALSE(store.PutBack(2, Image("x")));
}

// Ids outside the index (0 and 3 here) give size 0, whereas a freed Id inside it gives no value.
TEST(EtrStore, SizeOfUnusedIds) {
  TempFolder temp;
  EtrStore store(temp / "s");
  store.Put(Image("alpha"));
  store.Put(Image("bravo"));
  store.Delete(1);
  EXPECT_EQ(store.Size(0), 0);
  EXPECT_EQ(store.Size(3), 0);
  EXPECT_EQ(store.Size(2), 22);
  EXPECT_FALSE(store.Size(1).has_value());
}

TEST(EtrStore, ZeroOnTheIdStackIsSkipped) {
  TempFolder temp;
  std::string folder = temp / "s";
  {
    EtrStore store(folder);
    for (int i = 0; i < 3; ++i) store.Put(Image("abc"));
    store.Delete(2);
  }
  // Puts a zero on top of the freed Id 2. Put drops the zero, takes the 2 and leaves the stack
  // empty, so the next Id is a new one, 4.
  WriteWholeFile(folder + "/admin.etr", std::string("\x02\0\0\0\0\0\0\0", 8));
  EtrStore store(folder);
  EXPECT_EQ(store.Put(Image("abc")), 2);
  EXPECT_EQ(FileBytes(folder + "/admin.etr"), 0);
  EXPECT_EQ(store.Put(Image("abc")), 4);
}

TEST(EtrStore, DamagedFreeListStopsTheStore) {
  TempFolder temp;
  std::string folder = temp / "s";
  {
    EtrStore store(folder);
    store.Put(Image("alpha"));
    store.Put(Image("bravo"));
    store.Delete(1);
  }
  std::string data = ReadWholeFile(folder + "/data.etr");
  // Changes the low byte of the free block's length from 22 to 21, so it no longer matches the
  // list it hangs on. The message gives the length found, then the one wanted.
  data[1024] = 21;
  WriteWholeFile(folder + "/data.etr", data);
  EtrStore store(folder);
  EXPECT_EQ(FailureOf([&] { store.Put(Image("gamma")); }).Text(),
            "ETRStore WriteData free block invalid size 21, 22");
  EXPECT_EQ(FailureOf([&] { store.Delete(0); }).Text(), "ETRStore Delete Id = 0");
  // Id 1 was deleted before the damage, so its index slot is already zero.
  EXPECT_EQ(FailureOf([&] { store.Delete(1); }).Text(), "ETRStore Delete Data zero pointer");
}

TEST(EtrStore, DataFileStopsAt4GB) {
  struct Case {
    // The empty image is 12 bytes. From 2^32 - 12 it ends exactly at 4 GB and its offset
    // 0xFFFFFFF4 still fits an index slot; one byte later it would end past the limit.
    int64_t end;
    bool fits;
  } cases[] = {{(int64_t{1} << 32) - 12, true}, {(int64_t{1} << 32) - 11, false}};
  for (const Case& c : cases) {
    TempFolder temp;
    std::string folder = temp / "s";
    { EtrStore store(folder); }
    // Sets the end of the file without writing 4 GB of data.
    std::filesystem::resize_file(folder + "/data.etr", static_cast<uintmax_t>(c.end));
    EtrStore store(folder);
    if (c.fits) {
      EXPECT_EQ(store.Put(Image("")), 1);
      EXPECT_EQ(U32At(ReadWholeFile(folder + "/index.etr"), 4), 0xFFFFFFF4u);
      EXPECT_EQ(store.Get(1), Image(""));
    } else {
      EXPECT_EQ(FailureOf([&] { store.Put(Image("")); }).Text(),
                "ETRStore WriteData, data.etr can not grow past 4 GB");
      // The refused Put used up no Id: the index still has slot 0 alone.
      EXPECT_EQ(FileBytes(folder + "/index.etr"), 4);
    }
  }
}

TEST(EtrStore, CompressKeepsIds) {
  TempFolder temp;
  std::string folder = temp / "s";
  EtrStore store(folder);
  for (const char* text : {"one", "two", "three", "four"}) store.Put(Image(text));
  store.Delete(2);
  store.Compress();
  EXPECT_TRUE(store.FreeStats().empty());
  // The sizes are data, index, free and admin. The images of 20, 22 and 21 bytes are packed
  // together, the index keeps slots 0 to 4, and the freed Id 2 stays on the stack.
  EXPECT_EQ(store.FileSizes(), (std::array<int64_t, 4>{1024 + 20 + 22 + 21, 20, 0, 4}));
  EXPECT_EQ(store.Get(3), Image("three"));
  EXPECT_EQ(store.Next(1), 3);
  EXPECT_EQ(store.Put(Image("five")), 2);
}

TEST(EtrStore, CompressEndsTheIndexAtTheHighestIdInUse) {
  TempFolder temp;
  EtrStore store(temp / "s");
  for (const char* text : {"one", "two", "three", "four"}) store.Put(Image(text));
  store.Delete(3);
  store.Delete(4);
  store.Compress();
  // Ids 3 and 4 lie above the highest one in use, so the index shrinks to slots 0 to 2, but both
  // stay on the Id stack (8 bytes). Put then takes 4 first, which grows the index to 20 bytes
  // again, then 3, and only then the new Id 5.
  EXPECT_EQ(store.FileSizes(), (std::array<int64_t, 4>{1024 + 20 + 20, 12, 0, 8}));
  EXPECT_EQ(store.Next(2), 0);
  EXPECT_EQ(store.Put(Image("five")), 4);
  EXPECT_EQ(store.FileSizes()[1], 20);
  EXPECT_EQ(store.Put(Image("six")), 3);
  EXPECT_EQ(store.Put(Image("seven")), 5);
}

}  // namespace
