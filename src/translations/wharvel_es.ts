<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>QObject</name>
    <message>
        <source>PID %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(%1 ports)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit %1?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This will close all connections on port %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This will close all connections on ports %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 didn&apos;t respond</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Would you like to force quit this process?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Force Quit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SocketOwnerTexts</name>
    <message>
        <source>%1&apos;s process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Process of user %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Protected process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1&apos;s processes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Processes of user %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your protected processes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sockets without a process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>user %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This socket belongs to a process of %1, another user. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>One of your own processes holds this socket, but the system does not let its details be read: the process protects itself from inspection, or it ended a moment ago. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No process holds this socket. The system keeps a closed connection for a short while (Time Wait), and a new connection until a program accepts it; it frees them by itself.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This process belongs to %1. Quitting another user&apos;s process needs administrator rights.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This process does not let itself be read, so it cannot be quit from here.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No process holds this socket, so there is nothing to quit.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 socket belongs to another user&apos;s process.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 sockets belong to other users&apos; processes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seeing their processes needs administrator rights: in a terminal, “sudo wharvel-cli list” shows them.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Seeing the process needs administrator rights: in a terminal, “sudo wharvel-cli list” shows it.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::LocalPortsView</name>
    <message>
        <source>Filter by port, app, user, or address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Filter ports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Open Ports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No network ports are currently in use.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to Read Ports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit Selected Process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Find</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Ports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close inspector</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Mode</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Flat list view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Grouped by app view</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Paused</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refreshing every %1s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resume auto-refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pause auto-refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Resumes automatic port scanning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Pauses automatic port scanning</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::LocalPortsViewModel</name>
    <message>
        <source>%1 quit successfully</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Permission denied — cannot quit this process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is no longer running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a process that can be quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 force quit successfully</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+,</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wharvel Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ctrl+?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Wharvel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wharvel %1
What is listening on this port?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a Section</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Local Ports or Remote Scan from the sidebar.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 — Wharvel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::PortGroupedModel</name>
    <message>
        <source>%1, %2 ports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show details for %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port %1, %2, %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>→ %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::PortGroupedView</name>
    <message>
        <source>Open ports by application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Press Return on an application to show its details; open the context menu to quit it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::PortTableModel</name>
    <message>
        <source>User ID %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>State</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Process</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote Address</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::PortTableView</name>
    <message>
        <source>Open ports</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::ProcessDetailView</name>
    <message>
        <source>Process details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Memory</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CPU</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uptime</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Executable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User %1 (UID %2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>UID %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No owner</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PID %1 · %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PID %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>—</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connections (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No open connections</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>:%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>→ %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1d %2h</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1h %2m</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1m</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::RemoteScanView</name>
    <message>
        <source>Remote Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Hostname or IP address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host to scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scans the host for open ports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Advanced Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port range:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>End port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeout:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection timeout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Concurrency:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maximum concurrent connections</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Scan Results</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a hostname or IP address and press Scan.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open ports found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 connections</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1% complete</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::RemoteScanViewModel</name>
    <message>
        <source>Enter a valid hostname or IP address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The port range is invalid: the last port (%1) is lower than the first port (%2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan cancelled — showing partial results (%1 of %2 ports checked)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scanning %1 — %2 of %3 ports checked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 open ports found on %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::ScanResultsModel</name>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Latency</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::SettingsDialog</name>
    <message>
        <source>1 second</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>10 seconds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>General</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh interval</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear Scan History</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Email</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open in Mail</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::SidebarView</name>
    <message>
        <source>Sections</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Ports</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remote Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan %1 again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local Ports, %1 open</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>wharvel::WharvelApp</name>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
