#pragma once
// A program launcher that starts nothing and keeps every request, in order,
// as one line: "start <program> <arguments...>", "url <address>",
// "default <content type>". `succeeds` decides what each request answers.

#include <string>
#include <vector>

#include "platform/ProgramLauncher.h"

namespace sx::test {

class RecordingProgramLauncher final : public ProgramLauncher {
public:
    bool startProgram(const std::string& program,
                      const std::vector<std::string>& arguments) override {
        std::string line = "start " + program;
        for (const std::string& a : arguments) line += " " + a;
        requests.push_back(line);
        return succeeds;
    }
    bool openUrl(const std::string& url) override {
        requests.push_back("url " + url);
        return succeeds;
    }
    bool openDefaultApplication(const std::string& contentType) override {
        requests.push_back("default " + contentType);
        return succeeds;
    }

    bool succeeds = true;
    std::vector<std::string> requests;
};

}  // namespace sx::test
