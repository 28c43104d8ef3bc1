/*
 * Turns the bytes of one request into a Request, or into a phrase saying why it is refused, and
 * formats the head of a reply. parse_request cuts the text with next_line and sorts the lines by
 * key into slots that point into the caller's bytes. Only when every slot has been filled exactly
 * once does check_fields judge the values and copy out what is kept. The phrases are string
 * literals, so they outlive the call.
 */
#include "tools/bridge/request.h"

#include <cstdio>
#include <cstring>

namespace bridge {

namespace {

constexpr char kFirstLine[] = "BAGHAUL REQUEST 1";

struct Field {
  const char* key;  // with the blank after it
  size_t max;
};
enum FieldIndex { kDrive, kGtpath, kComspec, kTail, kFieldCount };
// The order must be that of FieldIndex, since one index serves this table and the arrays in
// parse_request. No key begins another, so at most one can match a line.
constexpr Field kFields[kFieldCount] = {
    {"DRIVE ", 1}, {"GTPATH ", kGtpathMax}, {"COMSPEC ", kComspecMax}, {"TAIL ", kTailMax}};

struct Line {
  const char* text;
  size_t len;
};

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A character of a DOS file name (DOS refuses the others in names).
bool is_name_char(char c) {
  // strchr would match a zero byte too, but next_line has already refused control characters.
  return is_letter(c) || (c >= '0' && c <= '9') || std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// A full DOS path: "X:\" and names of DOS name characters between backslashes,
// none of them "." or "..", nothing that takes it to another folder than
// the one it spells.
bool is_full_dos_path(const char* s, size_t len) {
  if (len < 3 || !is_letter(s[0]) || s[1] != ':' || s[2] != '\\') return false;
  size_t start = 3;
  // Runs one step past the text so that its end closes the last name as a backslash would: in
  // "C:\GT" the step at i = 5 checks "GT". An empty name is refused only before the end, so "C:\"
  // and "C:\GT\" pass.
  for (size_t i = 3; i <= len; ++i) {
    if (i < len && s[i] != '\\') {
      if (!is_name_char(s[i]) && s[i] != '.') return false;
      continue;
    }
    size_t part = i - start;
    if (part == 0 && i < len) return false;  // "\\"
    if ((part == 1 && s[start] == '.') || (part == 2 && s[start] == '.' && s[start + 1] == '.'))
      return false;
    start = i + 1;
  }
  return true;
}

// Only the text is raised to capitals, so `word` must be given in them. A match inside a longer
// word counts: "xdebug1" holds DEBUG.
bool contains_upper(const char* s, size_t len, const char* word) {
  const size_t wlen = std::strlen(word);
  for (size_t i = 0; i + wlen <= len; ++i) {
    size_t k = 0;
    while (k < wlen) {
      char c = s[i + k];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (c != word[k]) break;
      ++k;
    }
    if (k == wlen) return true;
  }
  return false;
}

// The next CR LF line from *pos; false (and *why) when the bytes left do not
// make one.
bool next_line(const char* bytes, size_t n, size_t* pos, Line* line, const char** why) {
  size_t i = *pos;
  while (i < n && bytes[i] != '\r' && bytes[i] != '\n') {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 32 || c > 126) {
      *why = "a line holds a control character or a byte outside ASCII";
      return false;
    }
    ++i;
  }
  // The length test comes first so that neither byte is read beyond the buffer; it also refuses a
  // last line cut off after its CR.
  if (i + 1 >= n || bytes[i] != '\r' || bytes[i + 1] != '\n') {
    *why = "a line is not ended by CR LF";
    return false;
  }
  // The line is a view into the request, with no zero after it, so its users must go by len.
  line->text = bytes + *pos;
  line->len = i - *pos;
  *pos = i + 2;
  return true;
}

const char* check_fields(const Line (&values)[kFieldCount], Request* out) {
  const Line& drive = values[kDrive];
  if (drive.len != 1 || !is_letter(drive.text[0])) return "DRIVE is not a drive letter";
  // Clearing this bit makes a letter a capital ('c', 0x63, becomes 'C', 0x43), as the comparison
  // with the current drive needs.
  out->drive = static_cast<char>(drive.text[0] & ~0x20);
  const Line& gtpath = values[kGtpath];
  if (gtpath.len > 0 && !is_full_dos_path(gtpath.text, gtpath.len))
    return "GTPATH is not a full DOS path such as C:\\GT";
  // parse_request has already held the length to kGtpathMax, which leaves a place for the zero.
  std::memcpy(out->gtpath, gtpath.text, gtpath.len);
  out->gtpath[gtpath.len] = '\0';
  const Line& tail = values[kTail];
  out->pkz1 = contains_upper(tail.text, tail.len, "PKZ1");
  out->debug = contains_upper(tail.text, tail.len, "DEBUG");
  out->nodat = contains_upper(tail.text, tail.len, "NODAT");
  return nullptr;
}

}  // namespace

const char* parse_request(const char* bytes, size_t n, Request* out) {
  *out = Request{};
  if (n > kRequestMax) return "it is longer than 1024 bytes";
  const char* why = nullptr;
  size_t pos = 0;
  Line line;
  if (!next_line(bytes, n, &pos, &line, &why)) return why;
  if (line.len != sizeof kFirstLine - 1 || std::memcmp(line.text, kFirstLine, line.len) != 0)
    return "it does not begin with the line BAGHAUL REQUEST 1";
  Line values[kFieldCount] = {};
  bool seen[kFieldCount] = {};
  while (pos < n) {
    if (!next_line(bytes, n, &pos, &line, &why)) return why;
    int field = 0;
    while (field < kFieldCount) {
      const size_t klen = std::strlen(kFields[field].key);
      if (line.len >= klen && std::memcmp(line.text, kFields[field].key, klen) == 0) break;
      ++field;
    }
    if (field == kFieldCount) return "a line is none of DRIVE, GTPATH, COMSPEC, TAIL";
    if (seen[field]) return "a line comes twice";
    seen[field] = true;
    const size_t klen = std::strlen(kFields[field].key);
    // Just the one blank of the key is dropped: "TAIL  DEBUG" gives the value " DEBUG", and
    // "GTPATH " an empty one.
    values[field] = Line{line.text + klen, line.len - klen};
    if (values[field].len > kFields[field].max) return "a value is too long";
  }
  for (bool s : seen)
    if (!s) return "a line of DRIVE, GTPATH, COMSPEC, TAIL is missing";
  return check_fields(values, out);
}

void reply_head(int status, char* out) {
  char head[kReplyHeadSize + 1];
  // The mask keeps the number within three digits, so the head always has 12 characters: 7 gives
  // "STATUS 007" and CR LF. The extra byte of `head` takes the zero, which is not copied.
  std::snprintf(head, sizeof head, "STATUS %03d\r\n", status & 0xFF);
  std::memcpy(out, head, kReplyHeadSize);
}

}  // namespace bridge
