/*
 * Supplies the state a Teams call reads and logs what it asks for. The answers are independent
 * fields: a press or reaction succeeds and is recorded even with running or trusted false, and
 * nothing recorded alters the labels.
 */
#pragma once
// A Teams backend the test sets: fixed answers and labels, and a record of
// presses, reactions and reads.
#include <vector>

#include "media/teams_call.h"

namespace tarn {

class FakeTeamsAccessibility : public TeamsAccessibility {
public:
    bool processIsTrusted() override { return trusted; }
    bool requestTrust() override {
        // Counts the request without granting anything; a test imitates the user's consent by
        // setting trusted itself.
        ++trustRequests;
        return trusted;
    }
    bool teamsIsRunning() override { return running; }
    bool microphoneInUse() override { return microphone; }
    bool hasCallControls() override { return callControls; }
    TeamsCall::Labels readControls() override {
        // Counted so that a test can tell whether the controls were read again.
        ++reads;
        return labels;
    }
    bool press(TeamsCall::Control control) override {
        presses.push_back(control);
        return true;
    }
    bool react(TeamsReaction reaction) override {
        reactions.push_back(reaction);
        return true;
    }

    bool trusted = true;
    bool running = true;
    bool microphone = true;
    bool callControls = false;
    TeamsCall::Labels labels;
    int reads = 0;
    int trustRequests = 0;
    std::vector<TeamsCall::Control> presses;
    std::vector<TeamsReaction> reactions;
};

}  // namespace tarn
