<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>SocketOwnerTexts</name>
    <message numerus="yes">
        <source>%Ln socket(s) belong(s) to other users&apos; processes.</source>
        <translation>
            <numerusform>%Ln socket belongs to another user&apos;s process.</numerusform>
            <numerusform>%Ln sockets belong to other users&apos; processes.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>wharvel::PortGroupedModel</name>
    <message numerus="yes">
        <source>%1, %Ln port(s)</source>
        <translation>
            <numerusform>%1, %Ln port</numerusform>
            <numerusform>%1, %Ln ports</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>wharvel::PortGroupedView</name>
    <message numerus="yes">
        <source>(%Ln port(s))</source>
        <translation>
            <numerusform>(%Ln port)</numerusform>
            <numerusform>(%Ln ports)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>wharvel::RemoteScanView</name>
    <message numerus="yes">
        <source>%Ln connection(s)</source>
        <translation>
            <numerusform>%Ln connection</numerusform>
            <numerusform>%Ln connections</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>wharvel::RemoteScanViewModel</name>
    <message numerus="yes">
        <source>Scan cancelled — showing partial results (%1 of %Ln port(s) checked)</source>
        <translation>
            <numerusform>Scan cancelled — showing partial results (%1 of %Ln port checked)</numerusform>
            <numerusform>Scan cancelled — showing partial results (%1 of %Ln ports checked)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Scanning %1 — %2 of %Ln port(s) checked</source>
        <translation>
            <numerusform>Scanning %1 — %2 of %Ln port checked</numerusform>
            <numerusform>Scanning %1 — %2 of %Ln ports checked</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln open port(s) found on %1</source>
        <translation>
            <numerusform>%Ln open port found on %1</numerusform>
            <numerusform>%Ln open ports found on %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>wharvel::SettingsDialog</name>
    <message numerus="yes">
        <source>%Ln second(s)</source>
        <translation>
            <numerusform>%Ln second</numerusform>
            <numerusform>%Ln seconds</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>wharvel::SidebarView</name>
    <message numerus="yes">
        <source>Local Ports, %Ln open</source>
        <translation>
            <numerusform>Local Ports, %Ln open</numerusform>
            <numerusform>Local Ports, %Ln open</numerusform>
        </translation>
    </message>
</context>
</TS>
