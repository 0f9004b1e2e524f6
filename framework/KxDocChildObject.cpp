/*
 * Ties a weak document reference to the close notification: construction registers the handler,
 * destruction unregisters it.
 */
#include "framework/KxDocChildObject.h"

#include "platform/NotificationCenter.h"

KxDocChildObject::KxDocChildObject(std::weak_ptr<void> doc, const void *docKey)
    : doc_(std::move(doc))
{
    platform::NotificationCenter::defaultCenter().addObserver(
        this, [this](const platform::Notification &) { docWillClose(); }, QString::fromLatin1(kDocumentWillClose),
        docKey);
}

KxDocChildObject::~KxDocChildObject()
{
    // The registered lambda captured this, so the registration must not outlive the object.
    platform::NotificationCenter::defaultCenter().removeObserver(static_cast<const void *>(this));
}

void KxDocChildObject::docWillClose()
{
    doc_.reset();
}
