/*
 * Holds the policy in one function-local static, shared by reading and installing and created with
 * the interactive default on first use.
 */
#include "app/document/BmDocPolicy.h"

namespace {

std::shared_ptr<const BmDocPolicy> &installedPolicy()
{
    static std::shared_ptr<const BmDocPolicy> policy = std::make_shared<BmDocPolicy>();
    return policy;
}

}  // namespace

const BmDocPolicy &BmDocPolicy::current()
{
    // Replacing the policy can leave this reference dangling; installed() shares ownership.
    return *installedPolicy();
}

std::shared_ptr<const BmDocPolicy> BmDocPolicy::installed()
{
    return installedPolicy();
}

void BmDocPolicy::install(std::shared_ptr<const BmDocPolicy> policy)
{
    installedPolicy() = policy ? std::move(policy) : std::make_shared<BmDocPolicy>();
}
