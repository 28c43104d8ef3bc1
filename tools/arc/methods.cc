#include "tools/arc/methods.h"

#include <string>

#include "tools/arc/lzw.h"
#include "tools/arc/rle90.h"
#include "tools/arc/squeeze.h"

namespace arc {
namespace {

constexpr uint8_t kCrunchWidth = 12;
constexpr int kSquashWidth = 13;

// RLE90 never more than doubles its input (each 0x90 becomes two bytes), so
// a valid packed stream for `length` bytes is at most this long.
size_t packed_limit(size_t length) {
  return 2 * length + 2;
}

Status decode_crunched(ByteView stored, size_t length, Bytes* out) {
  if (stored.size == 0) return damaged("crunched data is empty");
  if (stored.data[0] != kCrunchWidth) {
    return damaged("crunched data with a code width of " + std::to_string(stored.data[0]) +
                   ", not 12");
  }
  Bytes packed;
  Status status =
      lzw_decode(stored.sub(1, stored.size - 1), kCrunchWidth, packed_limit(length), &packed);
  if (!status.ok()) return status;
  return rle90_decode(packed, length, out);
}

Status decode_squeezed(ByteView stored, size_t length, Bytes* out) {
  Bytes packed;
  // Up to a byte of padding may follow the last symbol: at most 8 more.
  Status status = unsqueeze(stored, packed_limit(length) + 8, &packed);
  if (!status.ok()) return status;
  // An end symbol cut short leaves padding bits that decode as stray
  // symbols after the last real one; the length says where the data ends.
  return rle90_decode(packed, length, out, PastLimit::kStop);
}

Status decode_stored(ByteView stored, size_t length, Bytes* out) {
  if (stored.size != length) return damaged("stored data differs in size from its length");
  out->assign(stored.data, stored.data + stored.size);
  return Status::Ok();
}

Status decode_any(uint8_t method, ByteView stored, size_t length, Bytes* out) {
  switch (method) {
    case kStoredOld:
    case kStored:
      return decode_stored(stored, length, out);
    case kPacked:
      return rle90_decode(stored, length, out);
    case kSqueezed:
      return decode_squeezed(stored, length, out);
    case kCrunched:
      return decode_crunched(stored, length, out);
    case kSquashed:
      return lzw_decode(stored, kSquashWidth, length, out);
    default:
      break;
  }
  if (method >= kOldCrunchFirst && method <= kOldCrunchLast) {
    return damaged("method " + std::to_string(method) + " (old crunch) is not supported");
  }
  if (method >= kFirstInfoItem) return damaged("is an information item, not a file");
  return damaged("unknown method " + std::to_string(method));
}

}  // namespace

const char* method_name(uint8_t method) {
  switch (method) {
    case kStoredOld:
    case kStored:
      return "Stored";
    case kPacked:
      return "Packed";
    case kSqueezed:
      return "Squeezed";
    case 5:
      return "Crunch5";  // the old hashed crunch variants, listed but refused
    case 6:
      return "Crunch6";
    case 7:
      return "Crunch7";
    case kCrunched:
      return "Crunched";
    case kSquashed:
      return "Squashed";
    default:
      return "Unknown";
  }
}

Bytes encode_packed(ByteView raw) {
  return rle90_encode(raw);
}

Bytes encode_crunched(ByteView raw) {
  return crunch_packed(rle90_encode(raw));
}

Bytes crunch_packed(ByteView packed) {
  Bytes out{kCrunchWidth};
  const Bytes lzw = lzw_encode(packed, kCrunchWidth);
  out.insert(out.end(), lzw.begin(), lzw.end());
  return out;
}

Bytes encode_squashed(ByteView raw) {
  return lzw_encode(raw, kSquashWidth);
}

Status decode_method(uint8_t method, ByteView stored, size_t length, Bytes* out) {
  out->clear();
  Status status = decode_any(method, stored, length, out);
  if (!status.ok()) return status;
  if (out->size() != length) return damaged("data shorter than stated");
  return Status::Ok();
}

}  // namespace arc
