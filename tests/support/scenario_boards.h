// Boards that several end-to-end tests run the programs on.
#pragma once

#include "support/board.h"

namespace twin::test {

// Four accounts: Alice (1, security level 20) and ALICE (4) share a handle
// by case, the real name, the voice phone and the password; Carol (3) has
// Alice's voice phone as her data phone; Bob (2) matches nobody.
void writeDuplicateAccounts(const Board& b);

// The four accounts for the lister, with RESTRICT=0 and no RESTRICT.CBV yet.
void listerBoard(const Board& b);

// The handle notice with a comment line, as a board's own text.
void writeHandleNotice(const Board& b);

// Accounts 2i - 1 and 2i share a phone, so that every account of the
// board has an entry in the lister's report.
void writePairedAccounts(const Board& b, int accounts);

// Two accounts: Alice (1) and ALICE (2) share a handle by case only.
void writeHandleTwins(const Board& b);

// Two accounts: Alice (1) and Bob (2) share a voice phone only.
void writePhoneTwins(const Board& b);

}  // namespace twin::test
