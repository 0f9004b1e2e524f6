#pragma once

// What the Google tests share: the fake service on 127.0.0.1 (trusted for TLS only by this
// process's configuration), the service settings pointing at it, a cookie jar of the test's
// own, scripted alert answers, account answers given by the test, no settling pause, and a
// Google collection of the fake's account with its store.

#include "CollectionTestEnv.h"
#include "FakeGoogleService.h"
#include "StoreTestDoc.h"

#include "app/stores/GoogleStore.h"
#include "app/stores/GoogleTalker.h"
#include <QTest>

#include <deque>
#include <memory>

class GoogleTestEnv : public CollectionTestEnv {
protected:
    void SetUp() override
    {
        CollectionTestEnv::SetUp();
        ASSERT_TRUE(fakegoogle::Service::trustCertificate()) << "openssl could not make a certificate";
        service = std::make_unique<fakegoogle::Service>();
        script = installScriptedAlert();
        session = std::make_unique<fakegoogle::Session>(*service, root + QStringLiteral("/Cookies"));
        jar = session->jar.get();
        GoogleTalker::askAccountInfo = [this](const GoogleTalker::AccountQuestion &q) {
            questions.push_back(q);
            if (accountAnswers.empty())
                return GoogleTalker::AccountAnswer{0, q.email, {}, false};
            const GoogleTalker::AccountAnswer a = accountAnswers.front();
            accountAnswers.pop_front();
            return a;
        };
        CollectionServices::openURL = [this](const QUrl &url) { opened << url.toString(); };
        doc = std::make_shared<StoreTestDoc>();
        doc->record = Browfile::browfileEasyBuiltinWithBrowservName(QStringLiteral("Google"), service->email);
        ASSERT_TRUE(doc->record);
        storePtr = Store::storeWithClassName(QStringLiteral("GoogleStore"), doc);
        store = dynamic_cast<GoogleStore *>(storePtr.get());
        ASSERT_TRUE(store);
    }

    void TearDown() override
    {
        storePtr.reset();
        GoogleTalker::askAccountInfo = nullptr;
        session.reset();
        service.reset();
        CollectionTestEnv::TearDown();
    }

    void loggedIn(bool known = true) { session->loggedIn(known); }

    // One exchange of the store's collection.
    bool exchange(const QString &path, int *status = nullptr, QByteArray *data = nullptr)
    {
        return GoogleTalker::googleTalkerWithURL(path.isEmpty() ? QString() : service->base() + path,
                                                 QStringLiteral("GET"), QString(), status, nullptr, data, *store);
    }

    // Runs a put to its end.
    bool putToEnd()
    {
        bool finished = false;
        store->putThenInvoke(StorePutCompletion{[&finished](bool) { finished = true; }});
        return QTest::qWaitFor([&] { return finished; }, 20000);
    }

    std::unique_ptr<fakegoogle::Service> service;
    KxAlertScriptedBackEnd *script = nullptr;
    std::unique_ptr<fakegoogle::Session> session;
    QNetworkCookieJar *jar = nullptr;
    std::vector<GoogleTalker::AccountQuestion> questions;
    std::deque<GoogleTalker::AccountAnswer> accountAnswers;
    QStringList opened;
    std::shared_ptr<StoreTestDoc> doc;
    StorePtr storePtr;
    GoogleStore *store = nullptr;
};
