#include "config/exact_rules.h"

namespace twin {

// Folds the three folded fields word by word and marks the phones that
// are not blank: a blank phone is shared with no one.
CompactSubject compactSubject(const BoardSettings& config, const CompactAccount& subject) {
  CompactSubject s;
  const char* t = subject.text.data();
  for (size_t i = 0; i < 5; ++i) {
    s.handle[i] = foldWord(wordAt(t + 8 * i));
    s.realName[i] = foldWord(wordAt(t + 40 + 8 * i));
  }
  s.password = foldWord(wordAt(t + 104));
  const PhoneWords voice = phoneWords(t + 80), data = phoneWords(t + 92);
  s.voiceHead = voice.first;
  s.voiceTail = voice.last;
  s.dataHead = data.first;
  s.dataTail = data.last;
  const PhoneWords blank = phoneWords("            ");
  s.voiceShared = !samePhoneBytes(voice, blank);
  s.dataShared = !samePhoneBytes(data, blank);
  s.handles = config.checkHandles;
  s.names = config.checkNames;
  s.phones = config.checkPhones;
  s.passwords = config.checkPasswords;
  return s;
}

}  // namespace twin
