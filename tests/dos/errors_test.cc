// The one table that maps host failures onto DOS error numbers.
#include "dos/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "dos/files.h"

namespace dos_test {
namespace {

// Several host errors share a DOS number, so the mapping cannot be reversed: EIO, EINVAL and
// ENOMEM, for example, all become 31.
TEST(ErrorMap, HostErrnoToDosNumber) {
  const struct {
    int host;
    int dos;
  } cases[] = {
      {0, 0},       {ENOENT, 2},  {ENOTDIR, 3},  {ENAMETOOLONG, 3}, {ELOOP, 3},     {EMFILE, 4},
      {ENFILE, 4},  {EACCES, 5},  {EPERM, 5},    {EISDIR, 5},       {ENOTEMPTY, 5}, {EEXIST, 5},
      {EBUSY, 5},   {EBADF, 6},   {EXDEV, 17},   {EPIPE, 29},       {ENOSPC, 39},   {EDQUOT, 39},
      {EROFS, 150}, {ENXIO, 152}, {ENODEV, 152}, {EIO, 31},         {EINVAL, 31},   {ENOMEM, 31},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::error_from_errno(c.host), c.dos) << std::strerror(c.host);
}

// The same errno means different things by context. ENOENT is 3 (path) for a folder, not the 2
// (file) of the general table. For a read of an open file each error listed becomes 30, except
// EBADF, which stays 6.
TEST(ErrorMap, FolderToListAndReadOfAnOpenFile) {
  const struct {
    int host;
    int folder;
    int read;
  } cases[] = {
      {ENOENT, 3, 30}, {ENOTDIR, 3, 30}, {EACCES, 5, 30},  {EMFILE, 4, 30},
      {EBADF, 6, 6},   {EIO, 31, 30},    {EROFS, 150, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::strerror(c.host));
    EXPECT_EQ(dos::folder_error_from_errno(c.host), c.folder);
    EXPECT_EQ(dos::read_error_from_errno(c.host), c.read);
  }
}

// A handle that is not open is 6 for every way of reading and writing it.
TEST(ErrorMap, EveryReadAndWriteOfAClosedHandleIsInvalidHandle) {
  // Never opened. The buffer and sizes passed below are valid, so the handle alone can cause the
  // error.
  dos::File closed;
  char buf[4] = {};
  size_t got = 99;
  uint64_t size = 0;
  EXPECT_EQ(dos::file_read(&closed, buf, sizeof buf, &got), dos::kInvalidHandle);
  EXPECT_EQ(dos::file_read_at(&closed, 0, buf, sizeof buf), dos::kInvalidHandle);
  EXPECT_EQ(dos::file_write(&closed, buf, sizeof buf), dos::kInvalidHandle);
  EXPECT_EQ(dos::file_seek(&closed, 0), dos::kInvalidHandle);
  EXPECT_EQ(dos::file_size(&closed, &size), dos::kInvalidHandle);
}

// Holds numbers that the errno table above does not produce, such as 15, 18 and 80, so a new
// number has to be added here separately.
TEST(ErrorMap, EveryNumberTheLayerGivesHasAText) {
  for (int code : {0, 1, 2, 3, 4, 5, 6, 15, 16, 17, 18, 29, 30, 31, 39, 80, 150, 152})
    EXPECT_STRNE(dos::error_text(code), "Unknown error") << code;
  EXPECT_STREQ(dos::error_text(2), "File not found");
  EXPECT_STREQ(dos::error_text(12345), "Unknown error");
}

}  // namespace
}  // namespace dos_test
