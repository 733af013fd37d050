#include "EncodeCommand.h"

#include "Subject.h"

namespace vyr {
namespace tools {

int EncodeCommand::run(Invocation const& invocation)
{
    requireSubject(invocation, "TICKET");
    keepFreedMemoryForReuse();
    warnAboutSourceDateEpoch();
    // The output is opened first, so that a path that cannot be written is found before the
    // job is encoded.
    OutputFile output(invocation.output.empty() ? std::string("-") : invocation.output,
                      {invocation.subject});
    Subject subject = readSubject(invocation.subject, invocation.maxInputBytes, "the ticket");
    EncodeOptions encode = invocation.encode;
    encode.jobId = invocation.subject;
    output.write(encodeTicketText(ticketOf(std::move(subject)), encode));
    output.commit();
    return kExitOk;
}

}  // namespace tools
}  // namespace vyr
