// The installers' console texts as the tests expect them, written with "\n"
// and turned into the CR LF the console gets.
#pragma once
#include <string>

namespace install_test {

// Every "\n" gains a "\r" and all else passes through, so "a\nb" becomes "a\r\nb". A "\r" already
// present is not noticed: text converted twice would carry two per line, so the functions below
// join converted pieces and convert none of them again.
inline std::string crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

inline std::string install_banner() {
  return crlf(
      "\nKorvane Sports Card Inventory Install Utility\n"
      "Copyright (C) 1991-1993 Brindlewood Card Systems\n\n");
}

inline std::string install_usage() {
  return crlf(
      "Usage: a:install a: c:\n"
      "Where: a: - is source drive to copy from, ex A: or B:\n"
      "  and: c: - is destination hard drive to copy to, ex C: or D:\n");
}

// `reason` comes without a final newline, since one is added here. Banner and usage are already
// converted and stay outside crlf().
inline std::string install_refusal(const std::string& reason) {
  return install_banner() + crlf("\n\n\nError Installing Korvane Software\n" + reason + "\n") +
         install_usage();
}

// The source goes in as typed, so "a:" reads "in drive a: and Hit any Key". The line is left open;
// part_prompt() and uncompressing() bring their own leading newline.
inline std::string install_first_prompt(const std::string& source) {
  return crlf("\nInstalling Korvane Software\n\nPlace the First Korvane Disk in drive " + source +
              " and Hit any Key ...");
}

inline std::string part_prompt(const std::string& part, const std::string& source) {
  return crlf("\nPlace the disk containing 'KORVANE." + part + "' in drive " + source +
              " and Hit any Key ...");
}

inline std::string uncompressing() {
  return crlf("\n\nUncompressing Korvane Software, One Moment Please ...\n\n");
}

// The c: is fixed text: a run to d: shows it too, as the batch file still lands in C:'s root.
inline std::string install_closing() {
  return crlf(
      "To use this program you may either:\n"
      "  Enter the KORVANE directory and type 'KORVANE' or use the\n"
      "  KORVANE.BAT batch file created in the root of your c: drive.\n");
}

inline std::string install_failed(const std::string& destination) {
  return crlf("Korvane Software was not installed: the folder \\KORVANE is missing on drive " +
              destination + "\n");
}

inline std::string input_ended(const std::string& part) {
  return crlf("\nInput ended while waiting for the disk containing 'KORVANE." + part +
              "', installation stopped\n");
}

// The limits are the largest lengths accepted: a destination of 15 characters, or 99 for both,
// gets this text.
inline std::string install_too_long() {
  return install_refusal(
      "Arguments too long: the destination may have at most 14 characters, source and "
      "destination together at most 98");
}

// The destination stands alone on the first line to switch drives: "d:" makes the later CD work on
// D:.
inline std::string batch_file(const std::string& destination) {
  return crlf(destination + "\nCD \\KORVANE\nKORVANE\nCD \\\n");
}

inline std::string update_banner() {
  return crlf(
      "\nKorvane Sports Card Inventory Update Disk Install Utility\n"
      "Copyright (C) 1993 Brindlewood Card Systems\n\n");
}

inline std::string update_usage() {
  return crlf(
      "Usage: a:update a: c:\n"
      "Where: a: - is source drive to copy from, must be A: or B:\n"
      "  and: c: - is destination hard drive to copy to, ex C: or D:\n");
}

// No reason is given, unlike install_refusal(): a bad source and a bad destination share this
// text.
inline std::string update_refusal() {
  return update_banner() + crlf("\n\n\nError Installing Korvane Software Update Disk\n") +
         update_usage();
}

inline std::string update_too_long() {
  return update_banner() +
         crlf(
             "\n\n\nError Installing Korvane Software Update Disk\n"
             "Destination too long: it may have at most 76 characters\n") +
         update_usage();
}

// The line stays open; followed by update_closing(), the first of its three newlines ends it and
// two leave blank lines.
inline std::string update_installing() {
  return crlf("\nInstalling Korvane Update Disk ...");
}

inline std::string update_closing() {
  return crlf(
      "\n\n\nKorvane Update files have been copied to your Hard Drive."
      "\nTo complete installation start your Korvane Software and"
      "\nselect the 'Install Update' option.\n\n");
}

}  // namespace install_test
