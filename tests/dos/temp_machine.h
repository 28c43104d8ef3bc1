// A throw-away DOS machine for the layer's tests: DOSROOT points at a fresh
// temporary folder holding the drive folders C and D, and the layer has read
// it. Host-side helpers lay out and inspect files behind the layer's back.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dos_test {

class TempMachine : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The host path of `rel` inside the machine folder ("C/GT/X.TXT").
  std::string host(const std::string& rel) const;
  void write_host(const std::string& rel, const std::string& bytes) const;
  std::string read_host(const std::string& rel) const;
  void make_host_dir(const std::string& rel) const;
  bool host_exists(const std::string& rel) const;
  // The names in a host folder, sorted.
  std::vector<std::string> host_names(const std::string& rel) const;
  // Sets a host entry's permission bits.
  void chmod_host(const std::string& rel, unsigned mode) const;
  // Sets a host entry's modification time.
  void set_host_mtime(const std::string& rel, long long t) const;
  // Calls dos::machine_init() again, as a program started later would.
  void restart_machine() const;

  std::string root_;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // value nullptr: unset
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_old_;
};

}  // namespace dos_test
