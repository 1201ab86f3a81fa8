/*
 * Writes fixed sets of user accounts, and a few board texts, into a test board's folders, so that
 * end-to-end tests start from known handle and phone matches. Records are built with makeUser and
 * handed to writeUsers as one list, in which position and user number agree.
 */
#include "support/scenario_boards.h"

namespace twin::test {

void writeDuplicateAccounts(const Board& b) {
  writeUsers(b, {makeUser({"Alice", "Alice Smith", "555-0100", "555-0101", "apple", 20}, 1),
                 makeUser({"Bob", "Bob Jones", "555-0200", "", "pear"}, 2),
                 makeUser({"Carol", "Carol King", "555-0300", "555-0100", "plum"}, 3),
                 makeUser({"ALICE", "Alice Smith", "555-0100", "", "apple"}, 4)});
}

void listerBoard(const Board& b) {
  writeDuplicateAccounts(b);
  writeFileBytes(b.root + "/TWINWARD.CFG", "RESTRICT=0\r\n");
}

void writeHandleNotice(const Board& b) { writeFileBytes(b.textDir + "/DUPEHNDL.MSG", "Same handle.\r\n;\r\n"); }

void writePairedAccounts(const Board& b, int accounts) {
  std::vector<UserRecord> users;
  for (int n = 1; n <= accounts; ++n) {
    std::string s = std::to_string(n);
    // Integer division pairs the phones: n = 1 and 2 give P1, n = 3 and 4 give P2. An odd count
    // leaves the last account without a partner.
    users.push_back(makeUser({"User" + s, "Person " + s, "P" + std::to_string((n + 1) / 2), "", "pw" + s}, n));
  }
  writeUsers(b, users);
}

void writeHandleTwins(const Board& b) {
  writeUsers(b, {makeUser({"Alice", "Alice Smith", "555-0100", "", "pw1"}, 1),
                 makeUser({"ALICE", "Alice Jones", "555-0200", "", "pw2"}, 2)});
}

void writePhoneTwins(const Board& b) {
  writeUsers(b, {makeUser({"Alice", "Alice Smith", "555-0100", "", "pw1"}, 1),
                 makeUser({"Bob", "Bob Jones", "555-0100", "", "pw2"}, 2)});
}

}  // namespace twin::test
