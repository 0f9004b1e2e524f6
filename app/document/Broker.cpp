#include "app/document/Broker.h"

#include "app/document/BmDoc.h"
#include "framework/KxLog.h"

Broker::Broker(const std::shared_ptr<BmDoc> &doc)
    : KxDocChildObject(doc, doc.get())
{
}

void Broker::verifyAll()
{
    KxLog(0, "Link verification is not available");
}
