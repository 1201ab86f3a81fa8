#include "lister/lister_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/colour_codes.h"
#include "kit/colour_console.h"
#include "kit/text.h"

namespace twin {

namespace {

const std::string kScanningUser = bullet("Scanning User #");
const std::string kHandleLabel = fieldLabel("Handle", 8);
const std::string kNameLabel = fieldLabel("Real Name", 5);
const std::string kPhonesLabel = fieldLabel("Phone Numbers", 1);
const std::string kPhoneSlash = " " + kYellow + "/" + kLightMagenta + " ";
const std::string kPasswordText = fieldLabel("Password", 6) + std::string(kPasswordMask) + std::string(25, ' ');
const std::string kDupesLabel = dupesFoundLabel();
const std::string kNoDupesYet = kDupesLabel + "0    ";
const std::string kRuleText = kDarkGray + std::string(76, '\xc4');
const std::string kInactive = bullet("Inactive Account Skipped");
const std::string kScanning = bullet("Scanning for Dupe Accts.");
const std::string kProgressLabel = progressLabel();
const std::string kFigureColour = kLightMagenta;

// How far the walk over the accounts has come, two decimals, "%" and four
// backspaces back to the start of the figure.
std::string progressFigure(int32_t userNumber, int32_t count) {
  double percent = count > 0 ? double(userNumber) * 100.0 / double(count) : 100.0;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%6.2f%%\b\b\b\b", percent);
  return buf;
}

// The label and the figure of the progress.
std::string progressText(int32_t userNumber, int32_t userCount) {
  return kProgressLabel + progressFigure(userNumber, userCount);
}

// The label of the count and the count.
std::string dupesFoundText(int32_t dupeCount) { return kDupesLabel + intToText(dupeCount); }

// The width a shown value is padded to.
constexpr size_t kPanelWidth = 33;

struct Place {
  int row;
  int col;
};

// Where each place of the panel starts; the count line has two writes.
constexpr Place kPlaces[kPanelPlaces] = {{8, 3},  {6, 32}, {7, 32}, {8, 32}, {9, 32},
                                         {11, 32}, {12, 3}, {9, 3},  {11, 3}};

// The place of a write.
size_t placeOf(PanelWrite what) {
  switch (what) {
    case PanelWrite::DupesFound:
      return 5;
    default:
      return size_t(what);
  }
}

// The value of a stored field: its bytes without the trailing spaces.
template <size_t N>
std::string_view fieldValueOf(const std::array<uint8_t, N>& field) {
  size_t n = N;
  while (n > 0 && field[n - 1] == ' ') --n;
  return std::string_view(reinterpret_cast<const char*>(field.data()), n);
}

// The bytes that writeCoded does not show as one cell: the colour mark,
// bell, backspace, line feed and carriage return.
constexpr std::array<bool, 256> kSpecialBytes = [] {
  std::array<bool, 256> t{};
  for (uint8_t b : {uint8_t(0x03), uint8_t(7), uint8_t(8), uint8_t(10), uint8_t(13)}) t[b] = true;
  return t;
}();

// The length of a field's value, and whether the value holds a special byte.
template <size_t N>
uint8_t measureValue(const std::array<uint8_t, N>& field, bool& special) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  size_t n = N;
  // Whole words of spaces at the end first, then byte by byte.
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, field.data() + n - 8, 8);
    if (w != 0x20 * ones) break;
    n -= 8;
  }
  while (n > 0 && field[n - 1] == ' ') --n;
  // Every special byte is below 14: words without such a byte need no
  // closer look.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, field.data() + i, 8);
    if (((w - 14 * ones) & ~w & 0x80 * ones) == 0) continue;
    for (size_t k = i; k < i + 8; ++k) special |= kSpecialBytes[field[k]];
  }
  for (; i < n; ++i) special |= kSpecialBytes[field[i]];
  return uint8_t(n);
}

// Pads a shown value with spaces to the panel's width.
Text padded(std::string_view value) {
  Text t(value);
  if (t.size() < kPanelWidth) t.append(kPanelWidth - t.size(), ' ');
  return t;
}

// The number of characters intToText gives: digits and a minus sign.
size_t digitsOf(int32_t v) {
  size_t n = v < 0 ? 2 : 1;
  for (int64_t rest = v < 0 ? -int64_t(v) : v; rest >= 10; rest /= 10) ++n;
  return n;
}

// The coded text of a positioned write.
Text panelText(const AccountPanel& p, PanelWrite what) {
  switch (what) {
    case PanelWrite::Number:
      return kScanningUser + intToText(p.userNumber);
    case PanelWrite::Handle:
      return bounded(kHandleLabel + padded(fieldValueOf(p.handle)));
    case PanelWrite::Name:
      return bounded(kNameLabel + padded(fieldValueOf(p.realName)));
    case PanelWrite::Phones:
      // Not padded, as the board's own screen does it.
      return bounded(kPhonesLabel + Text(fieldValueOf(p.voicePhone)) + kPhoneSlash +
                     Text(fieldValueOf(p.dataPhone)));
    case PanelWrite::Password:
      return kPasswordText;
    case PanelWrite::NoDupesYet:
      return kNoDupesYet;
    case PanelWrite::Rule:
      return kRuleText;
    case PanelWrite::Status:
      return p.active ? kScanning : kInactive;
    case PanelWrite::Progress:
      return progressText(p.userNumber, p.userCount);
    case PanelWrite::DupesFound:
      return dupesFoundText(p.dupeCount);
  }
  return Text();
}

// The cells of the fixed texts and labels.
struct FixedCells {
  size_t number, handleLabel, nameLabel, phonesLabel, slash, password, noDupes, rule, scanning,
      inactive, progress, dupesLabel;
};

// Counted on first use.
const FixedCells& fixedCells() {
  static const FixedCells cells = {codedCells(kScanningUser), codedCells(kHandleLabel),
                                   codedCells(kNameLabel),    codedCells(kPhonesLabel),
                                   codedCells(kPhoneSlash),   codedCells(kPasswordText),
                                   codedCells(kNoDupesYet),   codedCells(kRuleText),
                                   codedCells(kScanning),     codedCells(kInactive),
                                   codedCells(progressText(1, 1)),
                                   codedCells(dupesFoundText(0)) - 1};
  return cells;
}

// The cells a write covers from its place, or -1 when that cannot be
// counted ahead (a special byte in a host value, or a write that would
// scroll the screen).
long cellsOf(const AccountPanel& p, PanelWrite what) {
  const FixedCells& kCells = fixedCells();
  size_t cells = 0;
  switch (what) {
    case PanelWrite::Number:
      cells = kCells.number + digitsOf(p.userNumber);
      break;
    case PanelWrite::Handle:
      if (p.handleSpecial) return -1;
      cells = kCells.handleLabel + std::max<size_t>(kPanelWidth, p.handleLength);
      break;
    case PanelWrite::Name:
      if (p.nameSpecial) return -1;
      cells = kCells.nameLabel + std::max<size_t>(kPanelWidth, p.nameLength);
      break;
    case PanelWrite::Phones:
      if (p.phonesSpecial) return -1;
      cells = kCells.phonesLabel + p.voiceLength + kCells.slash + p.dataLength;
      break;
    case PanelWrite::Password:
      cells = kCells.password;
      break;
    case PanelWrite::NoDupesYet:
      cells = kCells.noDupes;
      break;
    case PanelWrite::Rule:
      cells = kCells.rule;
      break;
    case PanelWrite::Status:
      cells = p.active ? kCells.scanning : kCells.inactive;
      break;
    case PanelWrite::Progress:
      // The figure has six places up to 999.99%; the four backspaces at its
      // end cover nothing.
      if (p.userCount <= 0 || double(p.userNumber) * 100.0 / double(p.userCount) >= 999.99)
        cells = codedCells(panelText(p, what)) - 4;
      else
        cells = kCells.progress - 4;
      break;
    case PanelWrite::DupesFound:
      cells = kCells.dupesLabel + digitsOf(p.dupeCount);
      break;
  }
  const Place at = kPlaces[placeOf(what)];
  if (size_t((at.row - 1) * kScreenCols + (at.col - 1)) + cells >= size_t(kScreenRows * kScreenCols))
    return -1;
  return long(cells);
}

void queueOne(Console& con, PanelBatch& batch, PanelWrite what);

}  // namespace

// Copies the four shown fields of the record.
void setPanelFields(AccountPanel& panel, const UserRecord& rec) {
  auto copy = [&rec](auto& to, FieldSpec f) { std::memcpy(to.data(), wholeField(rec.bytes, f).data(), to.size()); };
  copy(panel.handle, userField::Handle);
  copy(panel.realName, userField::RealName);
  copy(panel.voicePhone, userField::VoicePhone);
  copy(panel.dataPhone, userField::DataPhone);
  panel.handleSpecial = panel.nameSpecial = panel.phonesSpecial = false;
  panel.handleLength = measureValue(panel.handle, panel.handleSpecial);
  panel.nameLength = measureValue(panel.realName, panel.nameSpecial);
  panel.voiceLength = measureValue(panel.voicePhone, panel.phonesSpecial);
  panel.dataLength = measureValue(panel.dataPhone, panel.phonesSpecial);
}

// The progress figure and the count come from the scan's own writers; the
// progress label starts with a space in the colours the status line left.
void applyPanelWrite(Console& con, const AccountPanel& panel, PanelWrite what) {
  switch (what) {
    case PanelWrite::Progress:
      setColours(con, 7, 0);
      showListerProgress(con, panel.userNumber, panel.userCount);
      return;
    case PanelWrite::DupesFound:
      showDupesFound(con, panel.dupeCount);
      return;
    default: {
      const Place at = kPlaces[placeOf(what)];
      writeCodedAt(con, at.row, at.col, panelText(panel, what));
      return;
    }
  }
}

// Moves to row 11, column 3 and writes the label and the figure.
void showListerProgress(Console& con, int32_t userNumber, int32_t userCount) {
  moveCursor(con, 11, 3);
  writeCoded(con, kProgressLabel);
  writeCoded(con, progressFigure(userNumber, userCount));
}

// Writes the count at row 11, column 32, then the colour code of the
// progress figure at the cursor.
void showDupesFound(Console& con, int32_t dupeCount) {
  writeCodedAt(con, 11, 32, dupesFoundText(dupeCount));
  writeCoded(con, kFigureColour);
}

// Starts a panel, flushing first when the batch is full.
AccountPanel& nextPanel(Console& con, PanelBatch& batch) {
  if (batch.panels.size() >= kBatchPanels) flushPanels(con, batch);
  if (batch.panels.capacity() < kBatchPanels) batch.panels.reserve(kBatchPanels);
  batch.panels.emplace_back();
  return batch.panels.back();
}

// Queues one write of the latest panel.
void queuePanelWrite(Console& con, PanelBatch& batch, PanelWrite what) {
  queueOne(con, batch, what);
}

// Queues several writes of the latest panel in their order.
void queuePanelWrites(Console& con, PanelBatch& batch, std::initializer_list<PanelWrite> writes) {
  for (PanelWrite w : writes) queueOne(con, batch, w);
}

namespace {

// Drops the held writes of the place that the new one covers, then holds
// it; a write of uncountable cells goes out at once, after all held ones.
void queueOne(Console& con, PanelBatch& batch, PanelWrite what) {
  const long cells = cellsOf(batch.panels.back(), what);
  if (cells < 0) {
    flushPanels(con, batch);
    applyPanelWrite(con, batch.panels.back(), what);
    return;
  }
  std::vector<PendingWrite>& held = batch.held[placeOf(what)];
  while (!held.empty() && held.back().cells <= cells) held.pop_back();
  held.push_back(PendingWrite{batch.seq++, uint16_t(batch.panels.size() - 1), what, uint16_t(cells)});
}

}  // namespace

// Applies the held writes in the order they were made; the latest panel
// stays, as its account may have more writes to come.
void flushPanels(Console& con, PanelBatch& batch) {
  std::vector<PendingWrite> all;
  for (const auto& held : batch.held) all.insert(all.end(), held.begin(), held.end());
  std::sort(all.begin(), all.end(),
            [](const PendingWrite& a, const PendingWrite& b) { return a.seq < b.seq; });
  for (const PendingWrite& w : all) applyPanelWrite(con, batch.panels[w.panel], w.what);
  for (auto& held : batch.held) held.clear();
  batch.seq = 0;
  if (batch.panels.size() > 1) {
    batch.panels.front() = batch.panels.back();
    batch.panels.resize(1);
  }
}

}  // namespace twin
