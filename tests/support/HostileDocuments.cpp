/*
 * Builds documents that a JDF reader has to refuse, each paired with the text of its refusal. Most
 * carry a document type and share one refusal; the deeply nested one has none and so reaches the
 * depth limit instead. The generators write small texts whose cost would come from expanding,
 * fetching or recursing.
 */
#include "HostileDocuments.h"

namespace testsupport {

namespace {

constexpr char kDocTypeRefusal[] =
    "the document declares a document type (<!DOCTYPE>), which JDF and JMF never use";
constexpr char kJdfStart[] = "<JDF xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" ID=\"n\" Type=\"Product\">";

// Each entity names the one before it ten times, so l1 stands for 10 "lol" and l9 for 10 to the
// power of 9 of them, about 3 GB from a text of under 1 KB.
std::string billionLaughs()
{
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE JDF [\n<!ENTITY l0 \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        text += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) text += "&l" + std::to_string(i - 1) + ";";
        text += "\">\n";
    }
    return text + "]>\n" + kJdfStart + "&l9;</JDF>\n";
}

std::string externalEntity(std::string const& systemId)
{
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE JDF [\n<!ENTITY x SYSTEM \"" + systemId +
           "\">\n]>\n" + kJdfStart + "&x;</JDF>\n";
}

std::string deepNesting(int levels)
{
    std::string text = kJdfStart;
    for (int i = 0; i < levels; ++i) text += "<a>";
    for (int i = 0; i < levels; ++i) text += "</a>";
    return text + "</JDF>\n";
}

// Needs no nested entities: 2000 references to 1 MiB make about 2 GB of text from a document only
// slightly larger than 1 MiB.
std::string largeEntityReferencedOften()
{
    std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE JDF [\n<!ENTITY big \"";
    text.append(std::size_t{1} << 20, 'x');
    text += "\">\n]>\n";
    text += kJdfStart;
    text += "<Comment>";
    for (int i = 0; i < 2000; ++i) text += "&big;";
    return text + "</Comment></JDF>\n";
}

}  // namespace

std::vector<HostileDocument> hostileDocuments()
{
    return {
        {"billion laughs", billionLaughs(), kDocTypeRefusal},
        {"external entity naming a file", externalEntity("file:///etc/passwd"), kDocTypeRefusal},
        {"external entity naming a local URL", externalEntity("http://127.0.0.1:9/x"),
         kDocTypeRefusal},
        {"10 000 levels of nesting", deepNesting(10000),
         "elements nested deeper than 1000 levels"},
        {"a DOCTYPE", std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE JDF>\n") + kJdfStart + "</JDF>\n",
         kDocTypeRefusal},
        {"an external DTD", std::string("<!DOCTYPE JDF SYSTEM \"jdf.dtd\">\n") + kJdfStart + "</JDF>\n",
         kDocTypeRefusal},
        {"a 1 MiB entity referenced 2 000 times", largeEntityReferencedOften(), kDocTypeRefusal},
    };
}

}  // namespace testsupport
