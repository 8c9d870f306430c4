#include "reports/vcd.h"

#include <cstdio>

namespace cfsim {

VcdWriter::VcdWriter(std::function<void(std::string_view)> out, bool initialScl, bool initialSda)
    : out_(std::move(out)), scl_(initialScl), sda_(initialSda), pendingScl_(initialScl), pendingSda_(initialSda) {
  std::string head;
  head += "$version cfsim $end\n";
  head += "$comment I2C bus lines SCL and SDA $end\n";
  head += "$timescale 1ns $end\n";
  head += "$scope module i2c $end\n";
  head += "$var wire 1 ! SCL $end\n";
  head += "$var wire 1 \" SDA $end\n";
  head += "$upscope $end\n";
  head += "$enddefinitions $end\n";
  head += "#0\n$dumpvars\n";
  head += initialScl ? "1!\n" : "0!\n";
  head += initialSda ? "1\"\n" : "0\"\n";
  head += "$end\n";
  out_(head);
}

void VcdWriter::CloseNanosecond() {
  if (!open_) return;
  open_ = false;
  if (pendingScl_ == scl_ && pendingSda_ == sda_) return;
  std::string text = "#" + std::to_string(openNs_) + "\n";
  if (pendingScl_ != scl_) text += pendingScl_ ? "1!\n" : "0!\n";
  if (pendingSda_ != sda_) text += pendingSda_ ? "1\"\n" : "0\"\n";
  scl_ = pendingScl_;
  sda_ = pendingSda_;
  lastNs_ = openNs_;
  out_(text);
}

void VcdWriter::OnEdge(const BusEdge& edge) {
  const std::uint64_t ns = edge.timePs / 1000;
  if (open_ && ns != openNs_) CloseNanosecond();
  if (!open_) {
    open_ = true;
    openNs_ = ns;
  }
  (edge.line == BusLine::Scl ? pendingScl_ : pendingSda_) = edge.level;
}

void VcdWriter::Finish(std::uint64_t endPs) {
  CloseNanosecond();
  if (endPs / 1000 > lastNs_) out_("#" + std::to_string(endPs / 1000) + "\n");
}

SimResult<std::unique_ptr<VcdFile>> VcdFile::Open(const std::string& path, bool initialScl, bool initialSda) {
  auto file = cfconv::io::FileWriter::Open(path);
  if (!file) return Failure("cannot open " + path + " for writing: " + file.error().message);
  return std::unique_ptr<VcdFile>(new VcdFile(path, std::move(*file), initialScl, initialSda));
}

VcdFile::VcdFile(std::string path, cfconv::io::FileWriter file, bool initialScl, bool initialSda)
    : path_(std::move(path)),
      file_(std::move(file)),
      writer_([this](std::string_view text) { Write(text); }, initialScl, initialSda) {}

// A file not finished is dropped with the writer: it keeps what it held.
VcdFile::~VcdFile() = default;

void VcdFile::Write(std::string_view text) {
  buffer_ += text;
  if (buffer_.size() >= 1 << 16) Flush();
}

void VcdFile::Flush() {
  if (!buffer_.empty() && failure_.empty()) {
    if (auto written = file_.Write(buffer_); !written) failure_ = written.error().message;
  }
  buffer_.clear();
}

SimResult<> VcdFile::Finish(std::uint64_t endPs) {
  writer_.Finish(endPs);
  Flush();
  if (failure_.empty()) {
    if (auto committed = file_.Commit(); !committed) failure_ = committed.error().message;
  }
  if (failure_.empty()) return {};
  return Failure("cannot write " + path_ + ": " + failure_);
}

}  // namespace cfsim
