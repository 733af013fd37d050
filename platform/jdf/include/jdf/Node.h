// Documents, the JDF node and its audit pool.
#pragma once

#include <memory>

#include "jdf/Element.h"

namespace JDF {

class PlatformUtils {
public:
    // Initialises the XML platform for this process; safe to call from several threads and
    // any number of times. Throws JDF::Exception when the platform cannot be initialised.
    static void Initialize();
    static bool IsInitialized();
};

class JDFAudit : public JDFElement {
public:
    enum EnumAuditType { AuditType_Unknown, AuditType_Created, AuditType_Modified };

    JDFAudit() = default;
    JDFAudit(KElement const& element) : JDFElement(element) {}

    void SetAgentName(WString const& name);
    void SetAgentVersion(WString const& version);

    // Process-wide agent name and version given to audits that documents create from now on.
    // Safe to set from several threads.
    static void setStaticAgentName(WString const& name);
    static void setStaticAgentVersion(WString const& version);
    static WString getStaticAgentName();
    static WString getStaticAgentVersion();
};

class JDFAuditPool : public JDFElement {
public:
    JDFAuditPool() = default;
    JDFAuditPool(KElement const& element) : JDFElement(element) {}

    // The index-th audit of that type; throws when there is none.
    JDFAudit GetAudit(int index, int auditType, MapWString const& partition);
};

class JDFNode : public JDFElement {
public:
    enum EnumType { Type_Unknown, Type_ProcessGroup, Type_Product, Type_Combined };
    enum EnumVersion {
        Version_Unknown,
        Version_1_0,
        Version_1_1,
        Version_1_2,
        Version_1_3,
        Version_1_4,
        Version_1_5
    };

    static JDFNode const DefJDFNode;

    JDFNode() = default;
    JDFNode(KElement const& element) : JDFElement(element) {}

    // Makes the element a JDF node: ID, JobPartID, Status, Version and an AuditPool holding one
    // Created audit with the current time and the process-wide agent name and version.
    void init(bool withCreatedAudit = true, JDFNode const& parent = DefJDFNode);

    void SetEnumType(int type);
    void SetTypes(vWString const& types);
    void SetCategory(WString const& category);
    void SetVersion(int version);  // an enumerator of EnumVersion
    void SetDescriptiveName(WString name);

    JDFAuditPool GetAuditPool();

    // Adds a resource to the resource pool with a document-unique ID, its Class and Status
    // "Available", and a link <Name>Link with rRef and Usage to the resource link pool. A
    // resource named <Process>Params gets the CombinedProcessIndex of <Process> on its link when
    // the node's Types hold that process.
    JDFResource addResource(WString const& name, int resourceClass, int usage,
                            WString const& processUsage = WString::emptyStr,
                            JDFNode resourceRoot = DefJDFNode,
                            WString const& nameSpaceURI = WString::emptyStr,
                            JDFResource const& toReplace = JDFResource::DefJDFResource);

    // Adds the CustomerInfo resource (a parameter, linked as input).
    JDFResource AppendCustomerInfo();
};

class XMLDoc {
public:
    XMLDoc(XMLDoc const&) = delete;
    XMLDoc& operator=(XMLDoc const&) = delete;
    virtual ~XMLDoc();

    // The root element.
    KElement GetRoot(WString const& rootName = WString::emptyStr,
                     WString const& nameSpaceURI = WString::emptyStr);
    // The document as text in UTF-8, with an XML declaration that says so.
    WString ToString() const;

protected:
    XMLDoc();
    std::unique_ptr<detail::DocContext> context_;
};

class JDFDoc : public XMLDoc {
public:
    enum EnumDocType { DocType_JDF = 0, DocType_JMF = 1 };

    // Document type 0: a JDF document whose root is a JDF element; 1: a JMF message whose
    // root is a JMF element (in the same namespace).
    explicit JDFDoc(int type = DocType_JDF);
};

}  // namespace JDF
