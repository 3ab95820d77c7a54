/*
 * Holds this launch's arguments, its desktop-launch flag and, in arrival order, the document
 * messages added before they are read.
 */
#include "run/ThisLaunch.h"

int gArgc = 0;
char** gArgv = nullptr;
unsigned char gFinderLaunch = 0;

namespace {
std::vector<std::string> s_launchDocuments;
}  // namespace

const std::vector<std::string>& DocumentsOfThisLaunch() {
  return s_launchDocuments;
}

void AddDocumentOfThisLaunch(const char* message) {
  s_launchDocuments.push_back(message);
}
