// The whole run of kwm-license.
#pragma once

namespace kwm::viewer {

// Adds the message resources, reads the command line, and prints the version line, the summary
// or the error report. Returns on success (status 0); error paths end the process with status 1.
void viewer_main(int argc, char** argv);

// The version text: "kwm-license " + the project version + " " + 40 hex digits of the source
// revision + "\n", e.g. "kwm-license 1.5.3 <revision>\n".
const char* version_text();

}  // namespace kwm::viewer
