#pragma once

// Puts a whole test process in a desktop session of its own (its session bus and runtime
// folder), before any test reaches the bus. In a test file:
//     static const auto *const kOwnSession = testsupport::enterOwnSession();
// Processes the tests start inherit it with the process's environment
// (QProcessEnvironment::systemEnvironment() as it is then).

#include "support/PrivateSession.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

class OwnSessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        folder_ = std::make_unique<QTemporaryDir>();
        session_ = std::make_unique<PrivateSession>(folder_->path());
        ASSERT_TRUE(session_->isValid()) << "no dbus-daemon";
        session_->enterBusAndRuntime();
        current() = session_.get();
    }
    void TearDown() override
    {
        current() = nullptr;
        session_.reset();
        folder_.reset();
    }
    static PrivateSession *&current()
    {
        static PrivateSession *session = nullptr;
        return session;
    }

private:
    std::unique_ptr<QTemporaryDir> folder_;
    std::unique_ptr<PrivateSession> session_;
};

inline ::testing::Environment *enterOwnSession()
{
    return ::testing::AddGlobalTestEnvironment(new OwnSessionEnvironment);
}

}  // namespace testsupport
