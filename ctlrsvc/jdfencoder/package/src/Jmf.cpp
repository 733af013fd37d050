/*
 * Builds the JMF document that submits a job to a device's queue: a root with sender, time and
 * version, in it one Command, and in that the parameters with the URL of the ticket. The message
 * is put together as a document tree and written out as text at the end.
 */
#include "Jmf.h"

#include <xercesc/util/XMLString.hpp>

#include "JmfNames.h"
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

constexpr char const* kCommandType = "CommandSubmitQueueEntry";  // its xsi:type
constexpr char const* kJmfVersion = "1.5";
constexpr char const* kXsiNamespaceUri = "http://www.w3.org/2001/XMLSchema-instance";

}  // namespace

std::string submitQueueEntryMessage(std::string const& senderId, std::string const& commandId,
                                    std::string const& jdfUrl)
{
    // Initialize stands inside the try as well, so a JDF::Exception from it reaches the caller as
    // a PackageError, just like one from building the document.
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
        // The local variable jmf does not hide the namespace of the same name here, since name
        // lookup before :: ignores variables.
        command.SetAttribute(JDFStrings::atr_Type, jmf::kSubmitQueueEntry);
        command.SetAttribute("xsi:type", kCommandType);
        JDF::KElement params = command.AppendElement(JDFStrings::elm_QueueSubmissionParams);
        params.SetAttribute(JDFStrings::atr_URL, jdfUrl.c_str());
        return doc.ToString().releaseBytes();
    } catch (JDF::Exception const& e) {
        throw PackageError(std::string("cannot write the JMF command: ") + e.what());
    }
}

}  // namespace detail
}  // namespace jdfpackage
}  // namespace ctlrsvc
}  // namespace vyr
