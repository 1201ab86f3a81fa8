#include "lister/lister_run.h"

#include <string>

#include "config/checker_config.h"
#include "host/host_paths.h"
#include "kit/colour_console.h"
#include "platform/clock.h"

namespace twin {

// Clears the screen and draws the banner and the frame of both panels.
void showListerBanner(Console& con) {
  clearScreen(con);
  std::string rule = "\x03" "7     " + std::string(70, '\xc4');
  writeCodedLine(con, rule);
  writeCodedLine(con, "\x03U      TwinRoll v1.01 - Duplicate Account Lister");
  writeCodedLine(con, rule);
  std::string frame = "\x03-" + std::string(27, '\xc4') + " " + std::string(48, '\xc4');
  writeCodedAt(con, 5, 3, frame);
  writeCodedAt(con, 10, 3, frame);
  writeCodedAt(con, 6, 3, "\x03" "2 \xf9 \x03UProcessed SysPaths.Cfg");
}

void runLister(Sys& sys) {
  LocalTime today = localNow();
  (void)today;
  HostPaths paths = readHostPaths(sys);
  (void)paths;
  showListerBanner(sys.con);
  CheckerConfig config;
  ConfigLines lines;
  loadConfig(sys, ConfigReader::Lister, config, lines);
}

}  // namespace twin
