#include "lister/reference_parts.h"

#include <string>

#include "lister/lister_screen.h"
#include "scan/counted_reasons.h"

namespace twin {

// True when a reason of the match counts under the switches.
bool dupeListed(const BoardSettings& config, const DupeMatch& match) {
  return countedReasons(config, match.reasons) != 0;
}

// Builds "Dupe:  {HR#P} #n handle (name)", with "-" for each reason not
// shown.
Text dupeLine(const BoardSettings& config, const DupeMatch& match, const ComparedFields& dupe) {
  const ReasonMask shown = countedReasons(config, match.reasons);
  std::string flags = "----";
  if (shown & kSameHandle) flags[0] = 'H';
  if (shown & kSameName) flags[1] = 'R';
  if (shown & kSamePhone) flags[2] = '#';
  if (shown & kSamePassword) flags[3] = 'P';
  return bounded("Dupe:  {" + flags + "} #" + intToText(match.userNumber) + " " + trimTrailing(dupe.handle) + " (" +
                 trimTrailing(dupe.realName) + ")");
}

// Counts the matches that share a phone.
int32_t phoneMatches(const MatchList& matches) {
  int32_t n = 0;
  for (const DupeMatch& m : matches)
    if (m.reasons & kSamePhone) ++n;
  return n;
}

// Writes the account's number and fields; the password only as the mask.
void showListerAccount(Console& con, int32_t userNumber, const UserRecord& user) {
  AccountPanel panel;
  panel.userNumber = userNumber;
  setPanelFields(panel, user);
  for (PanelWrite w : {PanelWrite::Number, PanelWrite::Handle, PanelWrite::Name, PanelWrite::Phones,
                       PanelWrite::Password, PanelWrite::NoDupesYet, PanelWrite::Rule})
    applyPanelWrite(con, panel, w);
}

}  // namespace twin
