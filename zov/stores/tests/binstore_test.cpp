/*
 * Checks the record store through its calls and through the exact contents of its files. A
 * record's Id picks an 8-byte slot in index.bin, which holds the offset in data.bin, and one in
 * sizes.bin, which holds the length. Delete pushes the Id on a stack in admin.bin and links the
 * block into a list in free.bin chosen by its length, and a later Put draws on both. The tests
 * follow these links by hand, so a change of the file layout must be made here as well.
 */
#include "zov/stores/binstore.h"

#include <gtest/gtest.h>

#include <functional>

#include "zov/stores/tests/storeerror_matchers.h"
#include "zov/stores/tests/tempfolder.h"

namespace {

// Records are runs of one letter, so that a read from a wrong block or with a wrong length shows
// up in the comparison.
std::string Record(size_t length, char fill) { return std::string(length, fill); }

TEST(BinStore, NewStoreFilesAndFirstPut) {
  TempFolder temp;
  std::string folder = temp / "BINStore";
  {
    BinStore store(folder);
    // Data starts after 1024 zero bytes and slot 0 of the index is taken from the start. The first
    // record therefore gets Id 1 and offset 1024, which is the bytes 00 04 in slot 1 below.
    EXPECT_EQ(ReadWholeFile(folder + "/data.bin"), std::string(1024, '\0'));
    EXPECT_EQ(ReadWholeFile(folder + "/index.bin"), std::string(8, '\0'));
    EXPECT_EQ(store.Put(Record(30, 'a')), 1);
  }
  EXPECT_EQ(ReadWholeFile(folder + "/index.bin"),
            std::string("\0\0\0\0\0\0\0\0\0\x04\0\0\0\0\0\0", 16));
  EXPECT_EQ(ReadWholeFile(folder + "/sizes.bin"),
            std::string("\0\0\0\0\0\0\0\0\x1e\0\0\0\0\0\0\0", 16));
  EXPECT_EQ(ReadWholeFile(folder + "/data.bin"), std::string(1024, '\0') + Record(30, 'a'));
  EXPECT_EQ(FileBytes(folder + "/free.bin"), 0);
  EXPECT_EQ(FileBytes(folder + "/admin.bin"), 0);

  BinStore reopened(folder);
  EXPECT_EQ(reopened.Get(1), Record(30, 'a'));
  // The next Id comes from the files, not from memory: the reopened store goes on with 2.
  EXPECT_EQ(reopened.Put(Record(24, 'b')), 2);
}

TEST(BinStore, RecordsBelow24BytesAreRefused) {
  TempFolder temp;
  BinStore store(temp / "s");
  EXPECT_EQ(FailureOf([&] { store.Put(Record(23, 'x')); }).Text(), "BINStore _WriteData, size < 24");
  // The refused record used up no Id, so the first accepted one still gets 1.
  EXPECT_EQ(store.Put(Record(24, 'x')), 1);
}

TEST(BinStore, FreedIdAndBlockAreReusedByExactLength) {
  struct Case {
    size_t length;
    bool same_block;
  } cases[] = {{40, true}, {41, false}};
  // Both cases get Id 3 back. A record of 40 bytes also gets the freed block, while one of 41 is
  // appended at 1024 + 4 * 40 = 1184 and the free block stays in its list.
  for (const Case& c : cases) {
    TempFolder temp;
    std::string folder = temp / "s";
    BinStore store(folder);
    for (int i = 0; i < 4; ++i) store.Put(Record(40, static_cast<char>('a' + i)));
    std::string index_before = ReadWholeFile(folder + "/index.bin");
    int64_t end_before = FileBytes(folder + "/data.bin");
    store.Delete(3);
    EXPECT_FALSE(store.Get(3).has_value());
    EXPECT_EQ(store.Size(3), 0);
    // The freed block holds the previous head of its list (none) and zeros.
    EXPECT_EQ(ReadWholeFile(folder + "/data.bin").substr(1024 + 80, 40), std::string(40, '\0'));
    EXPECT_EQ(store.FreeStats(), (std::vector<std::pair<int64_t, int64_t>>{{40, 1}}));

    EXPECT_EQ(store.Put(Record(c.length, 'z')), 3) << c.length;
    // Slot 3 of the index, at byte 3 * 8 = 24.
    uint64_t offset = U64At(ReadWholeFile(folder + "/index.bin"), 24);
    if (c.same_block) {
      EXPECT_EQ(offset, U64At(index_before, 24));
      EXPECT_TRUE(store.FreeStats().empty());
    } else {
      EXPECT_EQ(static_cast<int64_t>(offset), end_before);
    }
    EXPECT_EQ(store.Get(3), Record(c.length, 'z'));
    // Record 4 starts right behind the freed block, so a longer record squeezed into that block
    // would have damaged it.
    EXPECT_EQ(store.Get(4), Record(40, 'd'));
  }
}

TEST(BinStore, PutBackInPlaceOrMoved) {
  TempFolder temp;
  std::string folder = temp / "s";
  BinStore store(folder);
  store.Put(Record(32, 'a'));
  store.Put(Record(32, 'b'));
  EXPECT_TRUE(store.PutBack(1, Record(32, 'c')));
  // The same length is written over the old bytes, so the offset stays 1024.
  EXPECT_EQ(U64At(ReadWholeFile(folder + "/index.bin"), 8), 1024u);
  EXPECT_EQ(store.Get(1), Record(32, 'c'));

  EXPECT_TRUE(store.PutBack(1, Record(50, 'd')));
  // 50 bytes do not fit the block of 32, so the record moves to the end, behind two records of 32
  // bytes. Its old block goes on the free list for length 32, whose head is at byte 8 * 32 of
  // free.bin.
  EXPECT_EQ(U64At(ReadWholeFile(folder + "/index.bin"), 8), 1024u + 64);
  EXPECT_EQ(store.Get(1), Record(50, 'd'));
  EXPECT_EQ(store.Size(1), 50);
  EXPECT_EQ(store.FreeStats(), (std::vector<std::pair<int64_t, int64_t>>{{32, 1}}));
  EXPECT_EQ(U64At(ReadWholeFile(folder + "/free.bin"), 8 * 32), 1024u);

  EXPECT_FALSE(store.PutBack(7, Record(32, 'e')));
}

TEST(BinStore, RefusedPutBackKeepsTheRecord) {
  TempFolder temp;
  BinStore store(temp / "s");
  store.Put(Record(32, 'a'));
  // The length must be checked before the old block is given up; otherwise a refused call would
  // lose the record it was meant to replace.
  EXPECT_EQ(FailureOf([&] { store.PutBack(1, Record(10, 'b')); }).Text(),
            "BINStore _WriteData, size < 24");
  EXPECT_EQ(store.Get(1), Record(32, 'a'));
  EXPECT_TRUE(store.FreeStats().empty());
}

TEST(BinStore, NextSkipsUnusedIds) {
  TempFolder temp;
  BinStore store(temp / "s");
  for (int i = 0; i < 5; ++i) store.Put(Record(24, 'a'));
  store.Delete(2);
  store.Delete(3);
  EXPECT_EQ(store.Next(0), 1);
  EXPECT_EQ(store.Next(1), 4);
  // 0 means that no used Id follows.
  EXPECT_EQ(store.Next(5), 0);
  // Six index slots and six sizes take 48 bytes each, counting slot 0. The free lists run from
  // length 0 to 24, so 25 * 8 bytes, and the two freed Ids take 16.
  EXPECT_EQ(store.FileSizes(), (std::array<int64_t, 5>{1024 + 5 * 24, 48, 25 * 8, 16, 48}));
}

TEST(BinStore, FailuresNameTheirStep) {
  TempFolder temp;
  std::string folder = temp / "s";
  BinStore store(folder);
  store.Put(Record(24, 'a'));
  // Delete(9) goes past the last Id, and Id -1 gives a negative file position, error 131. The
  // second opener fails to lock data.bin, falls through to creating it and so reports 80,
  // ERROR_FILE_EXISTS, rather than a sharing violation. A folder below a plain file gives 3,
  // ERROR_PATH_NOT_FOUND.
  struct Case {
    std::function<void()> call;
    std::string text;
    uint32_t error;  // 0: no error name
  } cases[] = {
      {[&] { store.Delete(0); }, "BINStore Delete Id = 0", 0},
      {[&] { store.Delete(9); }, "BINStore Delete Data zero pointer", 0},
      {[&] { store.Get(-1); }, "BINStore - SetFilePointerEx ", 131},
      // A data.bin held by another opener is not opened, and creation never replaces it.
      {[&] { BinStore second(folder); }, "openbinstore cant create " + folder + "\\data.bin because ", 80},
      {[&] { BinStore beside(temp / "s/data.bin/x"); },
       "openbinstore can not create directory binstore because ", 3},
  };
  for (const Case& c : cases) {
    StoreError error = FailureOf(c.call);
    EXPECT_EQ(error.Text(), c.text);
    EXPECT_EQ(error.HasError(), c.error != 0) << c.text;
    if (c.error != 0) {
      EXPECT_EQ(error.Error(), c.error) << c.text;
    }
  }
}

TEST(BinStore, AFailedCreationLeavesNoDataFileBehind) {
  // data.bin is lost but index.bin remains: the creation stops at index.bin, and the new
  // data.bin made before it must not stay, or the next open would find a store whose index
  // points into an empty data file.
  TempFolder temp;
  std::string folder = temp / "s";
  { BinStore store(folder); }
  // With data.bin gone the opener makes all files anew: data.bin succeeds, then index.bin is found
  // to exist (error 80) and the new data.bin is removed again.
  RemoveFile(folder + "/data.bin");
  StoreError error = FailureOf([&] { BinStore again(folder); });
  EXPECT_EQ(error.Text(), "openbinstore cant create " + folder + "\\index.bin because ");
  EXPECT_EQ(error.Error(), 80u);
  EXPECT_FALSE(FileExists(folder + "/data.bin"));
}

TEST(BinStore, AZeroOnTheIdStackIsAnError) {
  TempFolder temp;
  std::string folder = temp / "s";
  {
    BinStore store(folder);
    store.Put(Record(24, 'a'));
  }
  // One stack entry holding Id 0. Put takes its Id from the stack first and must refuse this one,
  // since slot 0 belongs to no record.
  WriteWholeFile(folder + "/admin.bin", std::string(8, '\0'));
  BinStore store(folder);
  EXPECT_EQ(FailureOf([&] { store.Put(Record(24, 'b')); }).Text(), "_NewId Id = 0");
}

TEST(BinStore, CompressKeepsIdsAndDropsFreedBlocks) {
  TempFolder temp;
  std::string folder = temp / "s";
  BinStore store(folder);
  // Record i is 24 + i bytes long, so every block has a length of its own and the sum below shows
  // exactly which ones were kept.
  for (int i = 1; i <= 6; ++i) store.Put(Record(24 + i, static_cast<char>('a' + i)));
  store.Delete(2);
  store.Delete(5);
  store.Compress();
  EXPECT_TRUE(store.FreeStats().empty());
  EXPECT_EQ(FileBytes(folder + "/data.bin"), 1024 + 25 + 27 + 28 + 30);
  EXPECT_EQ(FileBytes(folder + "/free.bin"), 0);
  for (int id : {1, 3, 4, 6}) EXPECT_EQ(store.Get(id), Record(24 + id, static_cast<char>('a' + id)));
  EXPECT_FALSE(store.Get(2).has_value());
  EXPECT_EQ(store.Next(1), 3);
  // The stack of freed Ids outlives the compaction and gives back the last one freed first: 5,
  // then 2. Once it is empty, a new Id 7 follows.
  EXPECT_EQ(store.Put(Record(24, 'x')), 5);
  EXPECT_EQ(store.Put(Record(24, 'y')), 2);
  EXPECT_EQ(store.Put(Record(24, 'z')), 7);
  EXPECT_FALSE(FileExists(folder + "/newdata.bin"));
}

}  // namespace
