// Fuzzes the whole dialogue on a headless console with random key streams.
// Invariants: the line view sends no control byte but line ends; the chart stays on rows 20 to 24 and row 25 stays
// blank in every frame; a saved record has every number in its range and every text 40 bytes of printable code page
// characters.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/line_view.h"
#include "dialogue/dialogue.h"
#include "support/headless.h"

using namespace brackwen;

namespace {

class CheckingDisplay : public Display {
 public:
  // Every frame also goes through the line display's view: what it would
  // send holds no control byte but the line end, so no escape at all.
  void Render(const Screen& screen) override {
    for (char c : lines_.Update(screen, LineView::Prompt::kAgain, LineView::Moment::kWaiting)) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && c != '\n') || byte == 0x7f) abort();
    }
    if (!chart_.has_value()) {
      chart_ = Rows(screen);
      if ((*chart_)[0].find("Color Chart") == std::string::npos) abort();
      if ((*chart_)[4].rfind("15 = White", 0) != 0) abort();
      if ((*chart_)[5] != std::string(80, ' ')) abort();
    } else if (Rows(screen) != *chart_) {
      abort();
    }
  }

 private:
  static std::vector<std::string> Rows(const Screen& screen) {
    std::vector<std::string> rows;
    for (int row = 20; row <= 25; ++row) rows.push_back(screen.Row(row));
    return rows;
  }
  std::optional<std::vector<std::string>> chart_;
  const Charset charset_{"UTF-8"};
  LineView lines_{charset_};
};

// The save's fsync costs nothing on a memory file system. The fuzzer is
// given absolute paths, so changing directory does not lose its corpus.
void EnterScratchDirectory() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* base =
      std::filesystem::exists("/dev/shm") ? "/dev/shm/brackwen-fuzz-XXXXXX" : "/tmp/brackwen-fuzz-XXXXXX";
  std::string path = base;
  if (!mkdtemp(path.data()) || chdir(path.c_str()) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EnterScratchDirectory();
  // 0xfe starts a chunk that arrives while the console waits, 0xfd one that
  // arrives already at the next checkpoint; an empty chunk is a pause in
  // which the key decoder's wait runs out.
  std::vector<ScriptedKeys::Chunk> chunks(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xfe || data[i] == 0xfd) {
      chunks.push_back({{}, data[i] == 0xfd});
    } else {
      chunks.back().bytes += static_cast<char>(data[i]);
    }
  }
  ScriptedKeys keys(chunks);
  CheckingDisplay display;
  Charset charset("UTF-8");
  TextConsole console(keys, display, charset);
  const Outcome outcome = RunDialogue(console);

  std::error_code ignored;
  if (outcome.ending == Outcome::Ending::kSaved) {
    std::ifstream in(kConfigFileName, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    if (file.size() != kRecordSize) abort();
    const auto bytes = outcome.record.ToBytes();
    if (file != std::string(bytes.begin(), bytes.end())) abort();
    const ConfigRecord& r = outcome.record;
    for (const Field& field : FieldTable) {
      const RecordField& f = *field.record;
      if (f.number && !InRange(f, r.*f.number)) abort();
      if (!f.line) continue;
      for (char c : r.*f.line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) abort();
      }
    }
  } else if (std::filesystem::exists(kConfigFileName, ignored)) {
    abort();  // nothing but a confirmed save may write the file
  }
  std::filesystem::remove(kConfigFileName, ignored);
  return 0;
}
