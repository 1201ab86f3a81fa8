/*
 * Packs an account's compared fields into a small copy and unpacks them into a record again.
 * Packing lays the fields end to end and unpacking cuts them at the fixed offsets of the inline
 * comparedFields, so order and widths must agree.
 */
#include "host/compact_account.h"

#include <cstring>

#include "host/record_fields.h"

namespace twin {

// Views of the five fields where they lie in the record.
ComparedFields comparedFields(const UserRecord& rec) {
  // The text views point into rec, which must outlive the result; the level is copied.
  return ComparedFields{wholeField(rec.bytes, userField::Handle),     wholeField(rec.bytes, userField::RealName),
                       wholeField(rec.bytes, userField::VoicePhone), wholeField(rec.bytes, userField::DataPhone),
                       wholeField(rec.bytes, userField::Password),   getInt16(rec.bytes, userField::SecurityLevel)};
}

// Keeps the unchecked memcpy loop in compactAccount inside text, with no byte left over.
static_assert(userField::Handle.width + userField::RealName.width + userField::VoicePhone.width +
                  userField::DataPhone.width + userField::Password.width ==
              sizeof(CompactAccount::text));

// The five fields one after another, then the level.
CompactAccount compactAccount(const UserRecord& rec) {
  CompactAccount c;
  size_t at = 0;
  for (FieldSpec f : {userField::Handle, userField::RealName, userField::VoicePhone, userField::DataPhone,
                      userField::Password}) {
    std::string_view v = wholeField(rec.bytes, f);
    std::memcpy(c.text.data() + at, v.data(), v.size());
    // The fields start at 0, 40, 80, 92 and 104, and at ends on 112.
    at += v.size();
  }
  c.level = getInt16(rec.bytes, userField::SecurityLevel);
  return c;
}

// Stores the five fields and the level into a blank record.
UserRecord recordOf(const CompactAccount& c) {
  UserRecord rec;
  const ComparedFields f = comparedFields(c);
  setField(rec.bytes, userField::Handle, f.handle);
  setField(rec.bytes, userField::RealName, f.realName);
  setField(rec.bytes, userField::VoicePhone, f.voicePhone);
  setField(rec.bytes, userField::DataPhone, f.dataPhone);
  setField(rec.bytes, userField::Password, f.password);
  setInt16(rec.bytes, userField::SecurityLevel, c.level);
  return rec;
}

// Covers the total, 40 + 40 + 12 + 12 + 8; a changed width also needs new offsets in the inline
// comparedFields.
static_assert(sizeof(CompactAccount::text) == 112, "handle 0, name 40, voice 80, data 92, password 104");

}  // namespace twin
