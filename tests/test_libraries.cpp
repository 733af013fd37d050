// The shared libraries beside the encoder export their public interface and nothing else: no
// symbol of the document layer linked into them, no standard-library instantiation.
#include <string>
#include <vector>

#include "EncoderTestSupport.h"

namespace {

// A text shorter than the prefix compares unequal instead of throwing, since compare() clamps the
// length, so short symbol names need no check of their own.
bool startsWith(std::string const& text, std::string const& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// One shared library and the two sides of its check: nothing may be exported from outside space,
// and each beginning in required must be matched by an export.
struct Library {
    char const* path;
    std::string space;  // the namespace of its interface, "vyr::ctlrsvc::jdfcheck::"
    std::vector<std::string> required;  // beginnings of symbols that callers need
};

}  // namespace

TEST(Libraries, ExportTheirInterfaceOnly)
{
    std::vector<Library> const libraries = {
        {JDFCHECK_LIB_PATH, "vyr::ctlrsvc::jdfcheck::",
         {"vyr::ctlrsvc::jdfcheck::Checker::check(", "vyr::ctlrsvc::jdfcheck::ruleName(",
          "typeinfo for vyr::ctlrsvc::jdfcheck::Unreadable"}},
        {JDFPACKAGE_LIB_PATH, "vyr::ctlrsvc::jdfpackage::",
         {"vyr::ctlrsvc::jdfpackage::Package::writeTo(", "vyr::ctlrsvc::jdfpackage::submitPackage(",
          "vyr::ctlrsvc::jdfpackage::readDeviceAnswer(", "vyr::ctlrsvc::jdfpackage::followEntry(",
          "vyr::ctlrsvc::jdfpackage::FileSource::FileSource(",
          "typeinfo for vyr::ctlrsvc::jdfpackage::FileSource"}},
        {JDFPREVIEW_LIB_PATH, "vyr::ctlrsvc::jdfpreview::",
         {"vyr::ctlrsvc::jdfpreview::readPreviewModel(", "vyr::ctlrsvc::jdfpreview::paintPreview",
          "typeinfo for vyr::ctlrsvc::jdfpreview::PreviewError"}},
        {JDFIN_LIB_PATH, "vyr::ctlrsvc::jdfin::",
         {"vyr::ctlrsvc::jdfin::readTicket(", "vyr::ctlrsvc::jdfin::noteKindName("}},
    };
    for (Library const& library : libraries) {
        SCOPED_TRACE(library.path);
        std::vector<std::string> const exported = testsupport::exportedSymbols(library.path);
        ASSERT_FALSE(exported.empty());
        for (std::string const& name : exported) {
            bool const allowed = startsWith(name, library.space) ||
                                 startsWith(name, "typeinfo for " + library.space) ||
                                 startsWith(name, "typeinfo name for " + library.space) ||
                                 startsWith(name, "vtable for " + library.space);
            EXPECT_TRUE(allowed) << "exported: " << name;
        }
        for (std::string const& prefix : library.required) {
            bool found = false;
            for (std::string const& name : exported) found = found || startsWith(name, prefix);
            EXPECT_TRUE(found) << "not exported: " << prefix;
        }
    }
}
