#pragma once
// Answers each choice with `answer`, recording what was asked.
#include <string>
#include <vector>

#include "platform/app_chooser.h"

namespace tarn {

class FakeAppChooser : public AppChooser {
public:
    std::vector<ChosenApp> choose(const std::string& message, bool allowsMultiple) override {
        requests.push_back({message, allowsMultiple});
        return answer;
    }

    struct Request {
        std::string message;
        bool allowsMultiple;
    };
    std::vector<Request> requests;
    std::vector<ChosenApp> answer;
};

}  // namespace tarn
