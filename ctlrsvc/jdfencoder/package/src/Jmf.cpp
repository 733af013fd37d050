#include "Jmf.h"

#include <random>
#include <utility>
#include <vector>

#include "JmfNames.h"
#include "jdf/Element.h"
#include "jdf/JDFStrings.h"
#include "jdf/Lookup.h"
#include "jdf/Node.h"
#include "jdf/TimeStamp.h"
#include "jdfpackage/Device.h"
#include "PackageError.h"
#include "jdfpackage/Package.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

namespace {

using JDF::JDFStrings;

constexpr char const* kJmfVersion = "1.5";
constexpr char const* kXsiNamespaceUri = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::size_t kMessageIdBytes = 8;

enum class Family { Query, Command };

// What each message is: its family, its Type and the element that carries its parameters.
enum class Params { None, QueueEntryDef, StatusQuParams };
struct MessageKind {
    JmfMessage key;
    Family family;
    char const* type;
    Params params;
};
constexpr MessageKind kMessageKinds[] = {
    {JmfMessage::KnownMessages, Family::Query, "KnownMessages", Params::None},
    {JmfMessage::QueueStatus, Family::Query, "QueueStatus", Params::None},
    {JmfMessage::Status, Family::Query, "Status", Params::StatusQuParams},
    {JmfMessage::HoldQueueEntry, Family::Command, "HoldQueueEntry", Params::QueueEntryDef},
    {JmfMessage::ResumeQueueEntry, Family::Command, "ResumeQueueEntry", Params::QueueEntryDef},
    {JmfMessage::AbortQueueEntry, Family::Command, "AbortQueueEntry", Params::QueueEntryDef},
    {JmfMessage::RemoveQueueEntry, Family::Command, "RemoveQueueEntry", Params::QueueEntryDef},
};

MessageKind const& kindOf(JmfMessage message)
{
    MessageKind const* kind = JDF::lookup(kMessageKinds, message);
    if (kind == nullptr) throw PackageError("unknown JMF message");
    return *kind;
}

using Attributes = std::vector<std::pair<char const*, std::string>>;

// A JMF 1.5 message of one query or command; its xsi:type is the family and the Type.
std::string jmfMessage(std::string const& senderId, Family family, char const* type,
                       std::string const& id, char const* paramsName, Attributes const& params)
{
    try {
        JDF::PlatformUtils::Initialize();
        JDF::JDFDoc doc(JDF::JDFDoc::DocType_JMF);
        JDF::KElement jmfRoot = doc.GetRoot();
        jmfRoot.AddNameSpace("xsi", kXsiNamespaceUri);
        jmfRoot.SetAttribute(JDFStrings::atr_SenderID, senderId.c_str());
        jmfRoot.SetAttribute(JDFStrings::atr_TimeStamp, JDF::currentTimeStamp().c_str());
        jmfRoot.SetAttribute(JDFStrings::atr_Version, kJmfVersion);
        char const* const familyName =
            family == Family::Query ? jmf::elm_Query : JDFStrings::elm_Command;
        JDF::KElement message = jmfRoot.AppendElement(familyName);
        message.SetAttribute(JDFStrings::atr_ID, id.c_str());
        message.SetAttribute(JDFStrings::atr_Type, type);
        message.SetAttribute("xsi:type", (std::string(familyName) + type).c_str());
        if (paramsName != nullptr) {
            JDF::KElement element = message.AppendElement(paramsName);
            for (auto const& [name, value] : params) element.SetAttribute(name, value.c_str());
        }
        return doc.ToString().releaseBytes();
    } catch (JDF::Exception const& e) {
        throw PackageError(std::string("cannot write the JMF message: ") + e.what());
    }
}

}  // namespace

namespace detail {

std::string randomHex(std::size_t bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string text;
    while (text.size() < 2 * bytes) {
        unsigned value = device();
        for (int i = 0; i < 4 && text.size() < 2 * bytes; ++i, value >>= 8) {
            text += digits[(value >> 4) & 0xf];
            text += digits[value & 0xf];
        }
    }
    return text;
}

std::string submitQueueEntryMessage(std::string const& senderId, std::string const& commandId,
                                    std::string const& jdfUrl)
{
    return jmfMessage(senderId, Family::Command, jmf::kSubmitQueueEntry, commandId,
                      JDFStrings::elm_QueueSubmissionParams, {{JDFStrings::atr_URL, jdfUrl}});
}

std::string newMessageId() { return "m_" + randomHex(kMessageIdBytes); }

std::string clientMessage(JmfMessage message, std::string const& messageId,
                          std::string const& queueEntryId, std::string const& senderId)
{
    MessageKind const& kind = kindOf(message);
    switch (kind.params) {
        case Params::None:
            return jmfMessage(senderId, kind.family, kind.type, messageId, nullptr, {});
        case Params::QueueEntryDef:
            return jmfMessage(senderId, kind.family, kind.type, messageId, jmf::elm_QueueEntryDef,
                              {{JDFStrings::atr_QueueEntryID, queueEntryId}});
        case Params::StatusQuParams: {
            // The device's details, the job phases in full, and the queue's entries.
            Attributes params = {{jmf::atr_DeviceDetails, "Brief"},
                                 {jmf::atr_JobDetails, "Full"},
                                 {jmf::atr_QueueInfo, JDFStrings::atr_true}};
            if (!queueEntryId.empty()) {
                params.emplace_back(JDFStrings::atr_QueueEntryID, queueEntryId);
            }
            return jmfMessage(senderId, kind.family, kind.type, messageId,
                              jmf::elm_StatusQuParams, params);
        }
    }
    return {};
}

}  // namespace detail

char const* jmfMessageType(JmfMessage message)
{
    MessageKind const* kind = JDF::lookup(kMessageKinds, message);
    return kind != nullptr ? kind->type : "";
}

std::string jmfMessageText(JmfMessage message, std::string const& messageId,
                           std::string const& queueEntryId, std::string const& senderId)
{
    try {
        return detail::clientMessage(message, messageId, queueEntryId, senderId);
    } catch (PackageError const&) {
        return {};
    }
}

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
