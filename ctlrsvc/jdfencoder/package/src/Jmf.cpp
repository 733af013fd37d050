#include "Jmf.h"

#include <xercesc/util/XMLString.hpp>

#include "Xml.h"
#include "jdf/Element.h"
#include "jdf/JDFStrings.h"
#include "jdf/Node.h"
#include "jdf/TimeStamp.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {
namespace detail {

namespace {

using JDF::JDFStrings;

constexpr char const* kSubmitQueueEntry = "SubmitQueueEntry";
constexpr char const* kCommandType = "CommandSubmitQueueEntry";  // its xsi:type
constexpr char const* kJmfVersion = "1.5";
constexpr char const* kXsiNamespaceUri = "http://www.w3.org/2001/XMLSchema-instance";

struct ResponseRead {
    std::string refId;
    std::string type;
    std::string returnCode;
    std::string queueEntryId;
    std::vector<Notification> notifications;
};

// The Response messages of a JMF, with their queue entries and notifications.
class AnswerReader : public xml::DefaultHandler {
public:
    void startElement(XMLCh const* uri, XMLCh const* localName, XMLCh const*,
                      xml::Attributes const& attributes) override
    {
        ++depth_;
        if (depth_ == 1) {
            rootIsJmf = isJdfElement(uri, localName, JDFStrings::elm_JMF);
        } else if (depth_ == 2 && rootIsJmf &&
                   isJdfElement(uri, localName, JDFStrings::elm_Response)) {
            responses.emplace_back();
            ResponseRead& r = responses.back();
            r.refId = attributeValue(attributes, JDFStrings::atr_refID);
            r.type = attributeValue(attributes, JDFStrings::atr_Type);
            r.returnCode = hasAttribute(attributes, JDFStrings::atr_ReturnCode)
                               ? attributeValue(attributes, JDFStrings::atr_ReturnCode)
                               : "0";
            inResponse_ = true;
        } else if (depth_ == 3 && inResponse_) {
            ResponseRead& r = responses.back();
            if (isJdfElement(uri, localName, JDFStrings::elm_QueueEntry)) {
                r.queueEntryId = attributeValue(attributes, JDFStrings::atr_QueueEntryID);
            } else if (isJdfElement(uri, localName, JDFStrings::elm_Notification)) {
                r.notifications.push_back({attributeValue(attributes, JDFStrings::atr_Class), ""});
                inNotification_ = true;
            }
        } else if (depth_ == 4 && inNotification_ &&
                   isJdfElement(uri, localName, JDFStrings::elm_Comment)) {
            std::string& text = responses.back().notifications.back().text;
            if (!text.empty()) text += " ";
            inComment_ = true;
        }
    }

    void endElement(XMLCh const*, XMLCh const*, XMLCh const*) override
    {
        if (depth_ == 2) inResponse_ = false;
        if (depth_ == 3) inNotification_ = false;
        if (depth_ == 4) inComment_ = false;
        --depth_;
    }

    void characters(XMLCh const* chars, XMLSize_t length) override
    {
        if (!inComment_) return;
        std::basic_string<XMLCh> text(chars, length);
        responses.back().notifications.back().text += utf8(text.c_str());
    }

    bool rootIsJmf = false;
    std::vector<ResponseRead> responses;

private:
    int depth_ = 0;
    bool inResponse_ = false;
    bool inNotification_ = false;
    bool inComment_ = false;
};

bool parseInt(std::string const& text, int& value)
{
    try {
        std::size_t used = 0;
        value = std::stoi(text, &used);
        return used == text.size();
    } catch (std::exception const&) {
        return false;
    }
}

}  // namespace

std::string submitQueueEntryMessage(std::string const& senderId, std::string const& commandId,
                                    std::string const& jdfUrl)
{
    try {
        JDF::PlatformUtils::Initialize();
        JDF::JDFDoc doc(JDF::JDFDoc::DocType_JMF);
        JDF::KElement jmf = doc.GetRoot();
        jmf.AddNameSpace("xsi", kXsiNamespaceUri);
        jmf.SetAttribute(JDFStrings::atr_SenderID, senderId.c_str());
        jmf.SetAttribute(JDFStrings::atr_TimeStamp, JDF::currentTimeStamp().c_str());
        jmf.SetAttribute(JDFStrings::atr_Version, kJmfVersion);
        JDF::KElement command = jmf.AppendElement(JDFStrings::elm_Command);
        command.SetAttribute(JDFStrings::atr_ID, commandId.c_str());
        command.SetAttribute(JDFStrings::atr_Type, kSubmitQueueEntry);
        command.SetAttribute("xsi:type", kCommandType);
        JDF::KElement params = command.AppendElement(JDFStrings::elm_QueueSubmissionParams);
        params.SetAttribute(JDFStrings::atr_URL, jdfUrl.c_str());
        return doc.ToString().releaseBytes();
    } catch (JDF::Exception const& e) {
        throw PackageError(std::string("cannot write the JMF command: ") + e.what());
    }
}

void readSubmitAnswer(SubmitResult& result, std::string const& text, std::string const& commandId)
{
    AnswerReader reader;
    parseXml(text, reader, [] { return false; }, "the device's answer");
    if (!reader.rootIsJmf) throw PackageError("the device's answer is XML but not JMF");
    ResponseRead const* chosen = nullptr;
    int submitResponses = 0;
    ResponseRead const* submitResponse = nullptr;
    for (ResponseRead const& r : reader.responses) {
        if (r.refId == commandId) chosen = &r;
        if (r.type == kSubmitQueueEntry) {
            ++submitResponses;
            submitResponse = &r;
        }
    }
    if (chosen == nullptr && submitResponses == 1) chosen = submitResponse;
    if (chosen == nullptr) {
        throw PackageError(
            "the device's JMF answer holds no Response to the SubmitQueueEntry command");
    }
    if (!parseInt(chosen->returnCode, result.returnCode)) {
        throw PackageError("the device's Response has a ReturnCode that is not an integer");
    }
    result.queueEntryId = chosen->queueEntryId;
    result.notifications = chosen->notifications;
}

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
