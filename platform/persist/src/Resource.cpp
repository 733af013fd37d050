/*
 * Keeps integer attributes in one process-wide map keyed by resource and attribute identifier. A
 * Resource carries only its identifier, so each attribute call looks in the map afresh and sees
 * the latest PersistStore write, even through an older handle. Each public operation that touches
 * the store holds its one mutex throughout. Registration only moves a counter; no lookup depends
 * on it.
 */
#include "persistlib/Resource.h"

#include <map>
#include <mutex>
#include <utility>

namespace vyr {
namespace ctlrsvc {
namespace persistlib {

namespace {

constexpr int kRootId = 0;

struct Store {
    std::mutex mutex;
    std::map<std::pair<int, int>, int> values;
    int registrations = 0;
    std::string failing;
};

Store& store()
{
    // Built on the first call, so static initializers elsewhere can already use the store.
    static Store instance;
    return instance;
}

// Throws when the test switch names this operation (once).
void maybeFail(Store& s, char const* operation)
{
    if (!s.failing.empty() && s.failing == operation) {
        // Disarmed before the throw, so a retry succeeds. Callers hold the mutex, which their
        // lock_guard releases as the exception leaves. A call of another name leaves the switch
        // armed.
        s.failing.clear();
        throw PersistException(std::string("persistence service failed in ") + operation);
    }
}

}  // namespace

void Resource::RegisterPersistClient(std::string)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.registrations;
}

void Resource::UnregisterPersistClient()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    // An unmatched call leaves the count at zero instead of making it negative.
    if (s.registrations > 0) --s.registrations;
}

Resource Resource::getRoot()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    maybeFail(s, "getRoot");
    return Resource(kRootId);
}

Resource Resource::getResource(int resourceId, bool) const
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    maybeFail(s, "getResource");
    // The handle is made from the identifier alone, so identifiers form one flat space whatever
    // resource the call starts from.
    return Resource(resourceId);
}

bool Resource::hasAttribute(RemAttributeIDEnum attribute) const
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    maybeFail(s, "hasAttribute");
    return s.values.count({id_, static_cast<int>(attribute)}) != 0;
}

// This takes the lock separately from hasAttribute, so a removal between the two calls still ends
// in the exception below.
RemAttributeValue Resource::getAttribute(RemAttributeIDEnum attribute, bool) const
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    maybeFail(s, "getAttribute");
    auto it = s.values.find({id_, static_cast<int>(attribute)});
    if (it == s.values.end()) {
        throw PersistException("resource " + std::to_string(id_) + " holds no attribute " +
                               std::to_string(static_cast<int>(attribute)));
    }
    RemAttributeValue value;
    value.intValue = it->second;
    return value;
}

void PersistStore::setInt(int resourceId, int attribute, int value)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.values[{resourceId, attribute}] = value;
}

void PersistStore::remove(int resourceId, int attribute)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.values.erase({resourceId, attribute});
}

void PersistStore::clear()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.values.clear();
    s.failing.clear();
}

int PersistStore::activeRegistrations()
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.registrations;
}

void PersistStore::failNext(std::string const& operation)
{
    Store& s = store();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failing = operation;
}

}  // namespace persistlib
}  // namespace ctlrsvc
}  // namespace vyr
