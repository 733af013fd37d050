#include "jdfpackage/Device.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "Exchange.h"
#include "JmfNames.h"
#include "Xml.h"
#include "jdf/JDFStrings.h"
#include "jdf/Read.h"

namespace vyr {
namespace ctlrsvc {
namespace jdfpackage {

namespace {

using JDF::JDFStrings;
using detail::attributeValue;
using detail::hasAttribute;
using detail::isJdfElement;
namespace xml = detail::xml;

template <typename Number>
bool parseNumber(std::string_view text, Number& value)
{
    if (text.empty()) return false;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// ---- JMF ----

// An integer as the schema's xs:integer reads it: XML white space around it, an optional sign,
// decimal digits; nullopt for other text and for one beyond an int.
std::optional<int> xmlInteger(std::string_view text)
{
    constexpr std::string_view space = " \t\r\n";
    std::size_t const first = text.find_first_not_of(space);
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(space) - first + 1);
    // from_chars takes a minus sign only.
    if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9') {
        text.remove_prefix(1);
    }
    int value = 0;
    if (!parseNumber(text, value)) return std::nullopt;
    return value;
}

struct ResponseRead {
    // Kept apart from refId because an empty refID attribute still counts as present, which rules
    // out the fallback in chosenResponse.
    bool hasRefId = false;
    std::string refId;
    // Stays text until a Response is chosen, so that a malformed ReturnCode in a Response to some
    // other message does no harm.
    std::string returnCode;
    DeviceAnswer values;
};

// Absent and unreadable values ("75%") both give nullopt, which keeps them apart from a real 0.
std::optional<double> numberAttribute(xml::Attributes const& attributes, char const* name)
{
    double value = 0;
    if (!hasAttribute(attributes, name) || !parseNumber(attributeValue(attributes, name), value)) {
        return std::nullopt;
    }
    return value;
}

// The Response messages of a JMF with what they carry, by the path of JDF element names below
// the Response (elements of other namespaces are passed over with what they hold).
class AnswerReader : public xml::DefaultHandler {
public:
    void startElement(XMLCh const* uri, XMLCh const* localName, XMLCh const*,
                      xml::Attributes const& attributes) override
    {
        std::string const name = JDF::isJdfNamespace(uri) ? detail::utf8(localName) : std::string();
        path_.push_back(name);
        std::size_t const depth = path_.size();
        if (depth == 1) {
            rootIsJmf = isJdfElement(uri, localName, JDFStrings::elm_JMF);
            return;
        }
        if (!rootIsJmf || !inJdfPath()) return;
        if (depth == 2) {
            if (name != JDFStrings::elm_Response) return;
            responses.emplace_back();
            ResponseRead& r = responses.back();
            r.hasRefId = hasAttribute(attributes, JDFStrings::atr_refID);
            r.refId = attributeValue(attributes, JDFStrings::atr_refID);
            r.values.type = attributeValue(attributes, JDFStrings::atr_Type);
            r.returnCode = hasAttribute(attributes, JDFStrings::atr_ReturnCode)
                               ? attributeValue(attributes, JDFStrings::atr_ReturnCode)
                               : "0";
            return;
        }
        if (path_[1] != JDFStrings::elm_Response) return;
        DeviceAnswer& answer = responses.back().values;
        std::string const& parent = path_[depth - 2];
        if (depth == 3 && name == JDFStrings::elm_Notification) {
            answer.notifications.push_back({attributeValue(attributes, JDFStrings::atr_Class), ""});
        } else if (depth == 4 && parent == JDFStrings::elm_Notification &&
                   name == JDFStrings::elm_Comment) {
            std::string& text = answer.notifications.back().text;
            if (!text.empty()) text += " ";
            inComment_ = true;
        } else if (depth == 3 && name == JDFStrings::elm_QueueEntry) {
            answer.queueEntryId = attributeValue(attributes, JDFStrings::atr_QueueEntryID);
        } else if (depth == 3 && name == jmf::elm_Queue) {
            answer.hasQueue = true;
            answer.queueStatus = attributeValue(attributes, JDFStrings::atr_Status);
        } else if (depth == 4 && parent == jmf::elm_Queue && name == JDFStrings::elm_QueueEntry) {
            answer.queue.push_back(queueEntry(attributes));
        } else if (depth == 3 && name == jmf::elm_DeviceInfo) {
            answer.devices.push_back({attributeValue(attributes, jmf::atr_DeviceID),
                                      attributeValue(attributes, jmf::atr_DeviceStatus),
                                      attributeValue(attributes, jmf::atr_StatusDetails),
                                      {}});
        } else if (depth == 4 && parent == jmf::elm_DeviceInfo && name == jmf::elm_JobPhase) {
            answer.devices.back().jobPhases.push_back(jobPhase(attributes));
        } else if (depth == 3 && name == jmf::elm_MessageService) {
            answer.messageServices.push_back(
                {attributeValue(attributes, JDFStrings::atr_Type),
                 attributeValue(attributes, jmf::atr_Query) == JDFStrings::atr_true,
                 attributeValue(attributes, jmf::atr_Command) == JDFStrings::atr_true});
        }
    }

    void endElement(XMLCh const*, XMLCh const*, XMLCh const*) override
    {
        // Must run before the pop, while the size still is the depth of the element that ends. An
        // element nested in a Comment ends at depth 5 and leaves the flag set.
        if (path_.size() == 4) inComment_ = false;
        path_.pop_back();
    }

    void characters(XMLCh const* chars, XMLSize_t length) override
    {
        // The depth test leaves out text of elements nested inside the Comment. The parser may
        // deliver one text in several calls, hence the appending below.
        if (!inComment_ || path_.size() != 4) return;
        // utf8 gets a pointer without a length, so the copy supplies the terminating null.
        std::basic_string<XMLCh> const text(chars, length);
        responses.back().values.notifications.back().text += detail::utf8(text.c_str());
    }

    bool rootIsJmf = false;
    std::vector<ResponseRead> responses;

private:
    bool inJdfPath() const
    {
        // One foreign element anywhere above is enough to exclude everything it holds, even JDF
        // elements.
        return std::none_of(path_.begin(), path_.end(),
                            [](std::string const& n) { return n.empty(); });
    }

    static QueueEntry queueEntry(xml::Attributes const& a)
    {
        QueueEntry e;
        e.queueEntryId = attributeValue(a, JDFStrings::atr_QueueEntryID);
        e.status = attributeValue(a, JDFStrings::atr_Status);
        e.descriptiveName = attributeValue(a, JDFStrings::atr_DescriptiveName);
        e.jobId = attributeValue(a, jmf::atr_JobID);
        e.jobPartId = attributeValue(a, JDFStrings::atr_JobPartID);
        e.priority = xmlInteger(attributeValue(a, jmf::atr_Priority));
        e.submissionTime = attributeValue(a, jmf::atr_SubmissionTime);
        e.startTime = attributeValue(a, jmf::atr_StartTime);
        e.endTime = attributeValue(a, jmf::atr_EndTime);
        return e;
    }

    static JobPhase jobPhase(xml::Attributes const& a)
    {
        JobPhase p;
        p.queueEntryId = attributeValue(a, JDFStrings::atr_QueueEntryID);
        p.jobId = attributeValue(a, jmf::atr_JobID);
        p.jobPartId = attributeValue(a, JDFStrings::atr_JobPartID);
        p.status = attributeValue(a, JDFStrings::atr_Status);
        p.statusDetails = attributeValue(a, jmf::atr_StatusDetails);
        p.amount = numberAttribute(a, JDFStrings::atr_Amount);
        p.phaseAmount = numberAttribute(a, jmf::atr_PhaseAmount);
        p.percentCompleted = numberAttribute(a, jmf::atr_PercentCompleted);
        p.totalAmount = numberAttribute(a, jmf::atr_TotalAmount);
        p.phaseStartTime = attributeValue(a, jmf::atr_PhaseStartTime);
        return p;
    }

    std::vector<std::string> path_;  // "" for an element of another namespace
    bool inComment_ = false;
};

// The Response to our message: by its refID, else (for an answer without any refID) the only
// Response of our message's Type; nullptr when there is none.
ResponseRead const* chosenResponse(AnswerReader const& reader, std::string const& messageId,
                                   std::string const& messageType)
{
    ResponseRead const* withoutRefId = nullptr;
    int candidates = 0;
    bool anyRefId = false;
    for (ResponseRead const& r : reader.responses) {
        if (r.hasRefId && r.refId == messageId) return &r;
        anyRefId = anyRefId || r.hasRefId;
        if (!r.hasRefId && (messageType.empty() || r.values.type == messageType)) {
            ++candidates;
            withoutRefId = &r;
        }
    }
    return !anyRefId && candidates == 1 ? withoutRefId : nullptr;
}

// Why the answer holds no Response to our message.
std::string noResponse(AnswerReader const& reader, std::string const& messageType)
{
    if (std::any_of(reader.responses.begin(), reader.responses.end(),
                    [](ResponseRead const& r) { return r.hasRefId; })) {
        return "the device's JMF answer is not an answer to our message (its Response names "
               "another message)";
    }
    return "the device's JMF answer holds no Response to our " +
           (messageType.empty() ? std::string("message") : messageType + " message");
}

// What the answer is about, for the message line: "the job" for a submission.
std::string subject(std::string const& messageType)
{
    if (messageType == jmf::kSubmitQueueEntry) return "the job";
    return messageType.empty() ? std::string("the message") : "the " + messageType + " message";
}

DeviceAnswer notJmf(std::string message, long httpStatus)
{
    return detail::failure(DeviceOutcome::NotJmf, std::move(message), httpStatus);
}

std::string sizeText(std::size_t bytes)
{
    constexpr std::size_t MiB = std::size_t{1} << 20;
    return bytes % MiB == 0 ? std::to_string(bytes / MiB) + " MiB"
                            : std::to_string(bytes) + " bytes";
}

}  // namespace

// The Content-Type, for a message about a body that is not JMF: "Content-Type text/plain", or
// "" without one.
std::string typeNote(std::string_view contentType)
{
    return contentType.empty() ? std::string() : "Content-Type " + displayText(contentType);
}

DeviceAnswer readDeviceAnswer(HttpAnswer const& http, std::string const& messageId,
                              std::size_t maxBytes, std::string const& messageType)
{
    if (http.status < 100 || http.status > 999) {
        return notJmf("the device's answer is not HTTP (no status)", 0);
    }
    if (http.status < 200 || http.status > 299) {
        return detail::failure(DeviceOutcome::HttpError,
                               "the device answered with HTTP status " +
                                   std::to_string(http.status),
                               http.status);
    }
    if (http.body.size() > maxBytes) {
        return notJmf("the device's answer is larger than " + sizeText(maxBytes), http.status);
    }
    AnswerReader reader;
    JDF::ReadLimits limits;
    limits.maxBytes = maxBytes;
    try {
        JDF::parseSax(http.body, reader, limits);
    } catch (JDF::ReadError const& e) {
        // The layer's one refusal message, the device's Content-Type named inside its bracket.
        std::string text = JDF::readErrorMessage("the device's answer", e);
        if (!http.contentType.empty()) {
            text.pop_back();
            text += "; " + typeNote(http.contentType) + ")";
        }
        return notJmf(text, http.status);
    }
    if (!reader.rootIsJmf) {
        std::string const type = typeNote(http.contentType);
        return notJmf("the device's answer is XML but not JMF" +
                          (type.empty() ? "" : " (" + type + ")"),
                      http.status);
    }
    ResponseRead const* chosen = chosenResponse(reader, messageId, messageType);
    if (chosen == nullptr) return notJmf(noResponse(reader, messageType), http.status);
    ResponseRead const& response = *chosen;
    DeviceAnswer answer = response.values;
    answer.httpStatus = http.status;
    std::optional<int> const returnCode = xmlInteger(response.returnCode);
    if (!returnCode) {
        return notJmf("the device's Response has a ReturnCode that is not an integer",
                      http.status);
    }
    answer.returnCode = *returnCode;
    // What an accepted query answers with: a QueueStatus without its Queue says nothing of it.
    std::string const queueStatus = jmfMessageType(JmfMessage::QueueStatus);
    if (answer.returnCode == 0 && messageType == queueStatus && !answer.hasQueue) {
        return notJmf("the device's " + queueStatus + " Response holds no Queue", http.status);
    }
    std::string const what = subject(messageType);
    if (answer.returnCode == 0) {
        answer.outcome = DeviceOutcome::Accepted;
        answer.message = "the device accepted " + what;
    } else {
        answer.outcome = DeviceOutcome::Refused;
        answer.message = "the device refused " + what + " (ReturnCode " +
                         std::to_string(answer.returnCode) + ")";
    }
    return answer;
}

}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
