// How the checker names itself on the board.  The checker writes these
// into its screens and mail; the watcher finds the checker's mail by them,
// so that a new title reaches both at once.
#pragma once

namespace twin {

// The checker's title and version, in its banner, closing line, report
// and sender name.
inline constexpr char kCheckerTitle[] = "TwinWard v4.23";

// The subject of the checker's report to the sysop.
inline constexpr char kReportSubject[] = "Duplicate User Account Report";

}  // namespace twin
