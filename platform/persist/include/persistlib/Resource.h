// The controller's persistence client, as an in-process store.
//
// A client registers, walks from the root resource to a sub-resource and reads its integer
// attributes, then unregisters. The host seeds the store (PersistStore) with the values the
// controller would hold; by default it holds nothing.
#pragma once

#include <stdexcept>
#include <string>

namespace vyr {
namespace ctlrsvc {
namespace persistlib {

// Attribute identifiers; any int is an identifier.
enum class RemAttributeIDEnum : int {};

struct RemAttributeValue {
    int intValue = 0;
    int getInt() const { return intValue; }
};

// Failures of the persistence service.
class PersistException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Resource {
public:
    virtual ~Resource() = default;

    static void RegisterPersistClient(std::string clientName);
    static void UnregisterPersistClient();
    static Resource getRoot();

    // The sub-resource with that identifier (create: make it when it does not exist).
    Resource getResource(int resourceId, bool create) const;
    bool hasAttribute(RemAttributeIDEnum attribute) const;
    RemAttributeValue getAttribute(RemAttributeIDEnum attribute, bool refresh) const;

    int id() const { return id_; }

private:
    explicit Resource(int id) : id_(id) {}
    int id_;
};

// Host and test side of the store. All operations are thread-safe.
class PersistStore {
public:
    static void setInt(int resourceId, int attribute, int value);
    static void remove(int resourceId, int attribute);
    static void clear();
    // Number of registrations not yet ended.
    static int activeRegistrations();
    // Test switch: the next call of that name ("getRoot", "getResource", "hasAttribute",
    // "getAttribute") throws PersistException; an empty name switches it off.
    static void failNext(std::string const& operation);
};

}  // namespace persistlib
}  // namespace ctlrsvc
}  // namespace vyr
