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
  return withoutTrailingSpaces(std::string_view(reinterpret_cast<const char*>(field.data()), N));
}

// The bytes that writeCoded does not show as one cell: the colour mark,
// bell, backspace, line feed and carriage return.
constexpr std::array<bool, 256> kSpecialBytes = [] {
  std::array<bool, 256> t{};
  for (uint8_t b : {kColourMark, uint8_t(7), uint8_t(8), uint8_t(10), uint8_t(13)}) t[b] = true;
  return t;
}();

// The length of a field's value, and whether the value holds a special byte.
template <size_t N>
uint8_t measureValue(const uint8_t* field, bool& special) {
  constexpr uint64_t ones = 0x0101010101010101ull;
  size_t n = N;
  // Whole words of spaces at the end first, then byte by byte.
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, field + n - 8, 8);
    if (w != 0x20 * ones) break;
    n -= 8;
  }
  while (n > 0 && field[n - 1] == ' ') --n;
  // Every special byte is below 14: words without such a byte need no
  // closer look.
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, field + i, 8);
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
long cellsOf(const PanelShape& p, PanelWrite what) {
  const FixedCells& kCells = fixedCells();
  const PanelMetrics& m = p.metrics;
  size_t cells = 0;
  switch (what) {
    case PanelWrite::Number:
      cells = kCells.number + digitsOf(p.userNumber);
      break;
    case PanelWrite::Handle:
      if (m.flags & PanelMetrics::HandleSpecial) return -1;
      cells = kCells.handleLabel + std::max<size_t>(kPanelWidth, m.handle);
      break;
    case PanelWrite::Name:
      if (m.flags & PanelMetrics::NameSpecial) return -1;
      cells = kCells.nameLabel + std::max<size_t>(kPanelWidth, m.name);
      break;
    case PanelWrite::Phones:
      if (m.flags & PanelMetrics::PhonesSpecial) return -1;
      cells = kCells.phonesLabel + m.phones + kCells.slash;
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
      cells = (m.flags & PanelMetrics::Active) ? kCells.scanning : kCells.inactive;
      break;
    case PanelWrite::Progress:
      // The figure has six places up to 999.99%; the four backspaces at its
      // end cover nothing.
      if (p.userCount <= 0 || double(p.userNumber) * 100.0 / double(p.userCount) >= 999.99)
        cells = codedCells(progressText(p.userNumber, p.userCount)) - 4;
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

// The order of a write in the whole walk: the account's number, then the
// write's own order within the account.
uint64_t sequenceOf(int32_t userNumber, PanelWrite what) {
  return uint64_t(uint32_t(userNumber)) << 4 | uint64_t(what);
}

// Applies one write of an account with the texts of its record.
void applyShaped(Console& con, const PanelShape& shape, const UserRecord& rec, PanelWrite what) {
  AccountPanel panel;
  setPanelFields(panel, rec);
  panel.userNumber = shape.userNumber;
  panel.userCount = shape.userCount;
  panel.dupeCount = shape.dupeCount;
  panel.active = (shape.metrics.flags & PanelMetrics::Active) != 0;
  applyPanelWrite(con, panel, what);
}

// Drops the held writes of the place that the new one covers, then holds
// it.
void hold(PanelBatch& batch, const PanelShape& shape, PanelWrite what, size_t cells) {
  std::vector<PendingWrite>& held = batch.held[placeOf(what)];
  while (!held.empty() && held.back().cells <= cells) held.pop_back();
  held.push_back(PendingWrite{sequenceOf(shape.userNumber, what), shape, what, uint16_t(cells)});
}

// Holds a write; a write of uncountable cells goes out at once, after all
// held ones.
void queueOne(Console& con, PanelBatch& batch, const RecordSource& records, const PanelShape& shape,
              PanelWrite what) {
  const long cells = cellsOf(shape, what);
  if (cells < 0) {
    flushPanels(con, batch, records);
    applyShaped(con, shape, records(shape.userNumber), what);
    return;
  }
  hold(batch, shape, what, size_t(cells));
}

constexpr PanelWrite kAccountWrites[] = {PanelWrite::Number,   PanelWrite::Handle,     PanelWrite::Name,
                                         PanelWrite::Phones,   PanelWrite::Password,   PanelWrite::NoDupesYet,
                                         PanelWrite::Rule,     PanelWrite::Status};

}  // namespace

// Copies the four shown fields of the record.
void setPanelFields(AccountPanel& panel, const UserRecord& rec) {
  auto copy = [&rec](auto& to, FieldSpec f) { std::memcpy(to.data(), wholeField(rec.bytes, f).data(), to.size()); };
  copy(panel.handle, userField::Handle);
  copy(panel.realName, userField::RealName);
  copy(panel.voicePhone, userField::VoicePhone);
  copy(panel.dataPhone, userField::DataPhone);
}

// The lengths of the shown values and which hold a special byte, measured
// where they lie in the record.
PanelMetrics panelMetrics(const UserRecord& rec) {
  auto at = [&rec](FieldSpec f) { return rec.bytes.data() + f.offset; };
  bool handleSpecial = false, nameSpecial = false, phonesSpecial = false;
  PanelMetrics m;
  m.handle = measureValue<userField::Handle.width>(at(userField::Handle), handleSpecial);
  m.name = measureValue<userField::RealName.width>(at(userField::RealName), nameSpecial);
  m.phones = uint8_t(measureValue<userField::VoicePhone.width>(at(userField::VoicePhone), phonesSpecial) +
                     measureValue<userField::DataPhone.width>(at(userField::DataPhone), phonesSpecial));
  m.flags = uint8_t((getInt16(rec.bytes, userField::SecurityLevel) != 0 ? PanelMetrics::Active : 0) |
                    (handleSpecial ? PanelMetrics::HandleSpecial : 0) | (nameSpecial ? PanelMetrics::NameSpecial : 0) |
                    (phonesSpecial ? PanelMetrics::PhonesSpecial : 0));
  return m;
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

// The account's writes in their order; the progress figure when it is
// active.
void queueAccount(Console& con, PanelBatch& batch, const RecordSource& records, const PanelShape& shape) {
  for (PanelWrite w : kAccountWrites) queueOne(con, batch, records, shape, w);
  if (shape.metrics.flags & PanelMetrics::Active) queueOne(con, batch, records, shape, PanelWrite::Progress);
}

// The count the account's scan reached: one write of the final count leaves
// what writing each count leaves, as every count covers the one before.
void queueDupesFound(Console& con, PanelBatch& batch, const RecordSource& records, const PanelShape& shape) {
  queueOne(con, batch, records, shape, PanelWrite::DupesFound);
}

// Within a run of accounts without a special byte, a write at a place of
// fixed cells (or of cells that only grow, as the number) is covered by the
// same write of every later account: only the last account's can show, so
// only the writes whose cells vary are held one by one.  An account with a
// special byte goes through queueAccount, splitting the run.
void queueAccounts(Console& con, PanelBatch& batch, const RecordSource& records, int32_t first, int32_t last,
                   int32_t userCount, std::span<const PanelMetrics> metrics) {
  constexpr uint8_t kSpecial = PanelMetrics::HandleSpecial | PanelMetrics::NameSpecial | PanelMetrics::PhonesSpecial;
  int32_t n = first;
  while (n <= last) {
    PanelShape shape{n, userCount, 0, metrics[size_t(n - 1)]};
    if (shape.metrics.flags & kSpecial) {
      queueAccount(con, batch, records, shape);
      ++n;
      continue;
    }
    int32_t lastActive = 0;
    PanelShape lastShape = shape;
    // The cells of these four, as cellsOf counts them; none of them can
    // reach the end of the screen.
    const FixedCells& k = fixedCells();
    for (; n <= last; ++n) {
      const PanelMetrics m = metrics[size_t(n - 1)];
      if (m.flags & kSpecial) break;
      shape = PanelShape{n, userCount, 0, m};
      const bool active = m.flags & PanelMetrics::Active;
      hold(batch, shape, PanelWrite::Handle, k.handleLabel + std::max<size_t>(kPanelWidth, m.handle));
      hold(batch, shape, PanelWrite::Name, k.nameLabel + std::max<size_t>(kPanelWidth, m.name));
      hold(batch, shape, PanelWrite::Phones, k.phonesLabel + m.phones + k.slash);
      hold(batch, shape, PanelWrite::Status, active ? k.scanning : k.inactive);
      if (active) lastActive = n;
      lastShape = shape;
    }
    // The fixed writes of the run's last account, and the progress figure of
    // its last active one, merged into the held writes by their order.
    for (PanelWrite w : {PanelWrite::Number, PanelWrite::Password, PanelWrite::NoDupesYet, PanelWrite::Rule})
      queueOne(con, batch, records, lastShape, w);
    if (lastActive > 0) {
      PanelShape active{lastActive, userCount, 0, metrics[size_t(lastActive - 1)]};
      queueOne(con, batch, records, active, PanelWrite::Progress);
    }
  }
}

// Applies the held writes in the order they were made, each account's
// record fetched once.
void flushPanels(Console& con, PanelBatch& batch, const RecordSource& records) {
  std::vector<PendingWrite> all;
  for (const auto& held : batch.held) all.insert(all.end(), held.begin(), held.end());
  for (auto& held : batch.held) held.clear();
  std::sort(all.begin(), all.end(), [](const PendingWrite& a, const PendingWrite& b) { return a.seq < b.seq; });
  UserRecord rec;
  int32_t fetched = 0;
  for (const PendingWrite& w : all) {
    if (w.shape.userNumber != fetched) {
      rec = records(w.shape.userNumber);
      fetched = w.shape.userNumber;
    }
    applyShaped(con, w.shape, rec, w.what);
  }
}

}  // namespace twin
