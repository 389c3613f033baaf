<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>QObject</name>
    <message>
        <source>Quit %1?</source>
        <translation>¿Salir de %1?</translation>
    </message>
    <message>
        <source>This will close all connections on port %1.</source>
        <translation>Se cerrarán todas las conexiones del puerto %1.</translation>
    </message>
    <message>
        <source>This will close all connections on ports %1.</source>
        <translation>Se cerrarán todas las conexiones de los puertos %1.</translation>
    </message>
    <message>
        <source>%1 didn&apos;t respond</source>
        <translation>%1 no responde</translation>
    </message>
    <message>
        <source>Would you like to force quit this process?</source>
        <translation>¿Quieres forzar la salida de este proceso?</translation>
    </message>
    <message>
        <source>Quit Process</source>
        <translation>Salir del proceso</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Force Quit</source>
        <translation>Forzar salida</translation>
    </message>
    <message>
        <source>Export Failed</source>
        <translation>Error al exportar</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>JSON (*.json)</source>
        <translation>JSON (*.json)</translation>
    </message>
    <message>
        <source>Quit %1 (PID %2)?</source>
        <translation>¿Salir de %1 (PID %2)?</translation>
    </message>
    <message>
        <source>Close Connection</source>
        <translation>Cerrar conexión</translation>
    </message>
    <message>
        <source>The program holding it sees the connection aborted, and the peer receives a reset.</source>
        <translation>El programa que la mantiene verá la conexión interrumpida, y el otro extremo recibirá un reinicio.</translation>
    </message>
    <message>
        <source>%1 (PID %2) didn&apos;t respond</source>
        <translation>%1 (PID %2) no respondió</translation>
    </message>
    <message>
        <source>Stop Service</source>
        <translation>Detener servicio</translation>
    </message>
    <message>
        <source>Stop Container</source>
        <translation>Detener contenedor</translation>
    </message>
    <message>
        <source>the container engine</source>
        <translation>el motor de contenedores</translation>
    </message>
    <message>
        <source>This port belongs to the container %1</source>
        <translation>Este puerto pertenece al contenedor %1</translation>
    </message>
    <message>
        <source>This port belongs to a container</source>
        <translation>Este puerto pertenece a un contenedor</translation>
    </message>
    <message>
        <source>systemd manages %1 as part of your user service %2 and may start it again (Restart=%3).</source>
        <translation>systemd gestiona %1 como parte de su servicio de usuario %2 y puede volver a iniciarlo (Restart=%3).</translation>
    </message>
    <message>
        <source>systemd manages %1 as part of the service %2 and may start it again (Restart=%3).</source>
        <translation>systemd gestiona %1 como parte del servicio %2 y puede volver a iniciarlo (Restart=%3).</translation>
    </message>
    <message>
        <source>systemd manages %1 as part of your user service %2 and may start it again.</source>
        <translation>systemd gestiona %1 como parte de su servicio de usuario %2 y puede volver a iniciarlo.</translation>
    </message>
    <message>
        <source>systemd manages %1 as part of the service %2 and may start it again.</source>
        <translation>systemd gestiona %1 como parte del servicio %2 y puede volver a iniciarlo.</translation>
    </message>
    <message>
        <source>Stop the service to keep it stopped.</source>
        <translation>Detenga el servicio para que siga detenido.</translation>
    </message>
    <message>
        <source>%1 runs in the %2 container %3. Quitting it may stop the container, or %2 may start it again.</source>
        <translation>%1 se ejecuta en el contenedor de %2 %3. Salir de él puede detener el contenedor, o %2 puede volver a iniciarlo.</translation>
    </message>
    <message>
        <source>%1 holds this port for the %2 container %3; quitting %1 would break the port and leave the container running.</source>
        <translation>%1 mantiene este puerto para el contenedor de %2 %3; salir de %1 dejaría el puerto inservible y el contenedor seguiría en ejecución.</translation>
    </message>
    <message>
        <source>%1 holds this port for a %2 container; quitting %1 would break the port and leave the container running.</source>
        <translation>%1 mantiene este puerto para un contenedor de %2; salir de %1 dejaría el puerto inservible y el contenedor seguiría en ejecución.</translation>
    </message>
    <message>
        <source>Its traffic goes to %1.</source>
        <translation>Su tráfico va a %1.</translation>
    </message>
    <message>
        <source>Stop the container instead.</source>
        <translation>Detenga el contenedor en su lugar.</translation>
    </message>
    <message>
        <source>%1 is the %2 engine: quitting it stops every %2 container on this machine.</source>
        <translation>%1 es el motor de %2: salir de él detiene todos los contenedores de %2 de este equipo.</translation>
    </message>
    <message>
        <source>Sends %1 the request to quit</source>
        <translation>Pide a %1 que salga</translation>
    </message>
    <message>
        <source>Asks systemd to stop %1</source>
        <translation>Pide a systemd que detenga %1</translation>
    </message>
    <message>
        <source>Asks %1 to stop the container %2</source>
        <translation>Pide a %1 que detenga el contenedor %2</translation>
    </message>
</context>
<context>
    <name>SocketOwnerTexts</name>
    <message>
        <source>%1&apos;s process</source>
        <translation>Proceso de %1</translation>
    </message>
    <message>
        <source>Process of user %1</source>
        <translation>Proceso del usuario %1</translation>
    </message>
    <message>
        <source>Protected process</source>
        <translation>Proceso protegido</translation>
    </message>
    <message>
        <source>No process</source>
        <translation>Sin proceso</translation>
    </message>
    <message>
        <source>%1&apos;s processes</source>
        <translation>Procesos de %1</translation>
    </message>
    <message>
        <source>Processes of user %1</source>
        <translation>Procesos del usuario %1</translation>
    </message>
    <message>
        <source>Your protected processes</source>
        <translation>Tus procesos protegidos</translation>
    </message>
    <message>
        <source>Sockets without a process</source>
        <translation>Sockets sin proceso</translation>
    </message>
    <message>
        <source>user %1</source>
        <translation>usuario %1</translation>
    </message>
    <message>
        <source>This socket belongs to a process of %1, another user. </source>
        <translation>Este socket pertenece a un proceso de %1, otro usuario. </translation>
    </message>
    <message>
        <source>One of your own processes holds this socket, but the system does not let its details be read: the process protects itself from inspection, or it ended a moment ago. </source>
        <translation>Uno de tus procesos tiene este socket, pero el sistema no deja leer sus detalles: el proceso se protege de la inspección o acaba de terminar. </translation>
    </message>
    <message>
        <source>No process holds this socket. The system keeps a closed connection for a short while (Time Wait), and a new connection until a program accepts it; it frees them by itself.</source>
        <translation>Ningún proceso tiene este socket. El sistema conserva una conexión cerrada durante un breve tiempo (Espera de cierre) y una conexión nueva hasta que un programa la acepta; las libera por sí mismo.</translation>
    </message>
    <message>
        <source>This process belongs to %1. Quitting another user&apos;s process needs administrator rights.</source>
        <translation>Este proceso pertenece a %1. Para salir del proceso de otro usuario se necesitan permisos de administrador.</translation>
    </message>
    <message>
        <source>This process does not let itself be read, so it cannot be quit from here.</source>
        <translation>Este proceso no se deja leer, así que no se puede salir de él desde aquí.</translation>
    </message>
    <message>
        <source>No process holds this socket, so there is nothing to quit.</source>
        <translation>Ningún proceso tiene este socket, así que no hay nada de lo que salir.</translation>
    </message>
    <message>
        <source>Seeing their processes needs administrator rights: in a terminal, “sudo wharvel-cli list” shows them.</source>
        <translation>Para ver sus procesos se necesitan permisos de administrador: en un terminal, «sudo wharvel-cli list» los muestra.</translation>
    </message>
    <message>
        <source>Seeing the process needs administrator rights: in a terminal, “sudo wharvel-cli list” shows it.</source>
        <translation>Para ver el proceso se necesitan permisos de administrador: en un terminal, «sudo wharvel-cli list» lo muestra.</translation>
    </message>
    <message numerus="yes">
        <source>%Ln socket(s) belong(s) to other users&apos; processes.</source>
        <translation>
            <numerusform>%Ln socket pertenece a procesos de otros usuarios.</numerusform>
            <numerusform>%Ln sockets pertenecen a procesos de otros usuarios.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StandardUpdaterUserDriver</name>
    <message>
        <source>Software Update</source>
        <translation>Actualización de software</translation>
    </message>
    <message>
        <source>Check for updates automatically?</source>
        <translation>¿Buscar actualizaciones automáticamente?</translation>
    </message>
    <message>
        <source>Should Wharvel check for updates once a day? You can always check for updates yourself from the application menu, and change this in Settings.</source>
        <translation>¿Quieres que Wharvel busque actualizaciones una vez al día? Siempre puedes buscarlas tú mismo desde el menú de la aplicación y cambiar esto en Ajustes.</translation>
    </message>
    <message>
        <source>Check Automatically</source>
        <translation>Buscar automáticamente</translation>
    </message>
    <message>
        <source>Don&apos;t Check</source>
        <translation>No buscar</translation>
    </message>
    <message>
        <source>You&apos;re up to date</source>
        <translation>Tienes la última versión</translation>
    </message>
    <message>
        <source>Wharvel %1 is currently the newest version available.</source>
        <translation>Wharvel %1 es la versión más reciente disponible.</translation>
    </message>
    <message>
        <source>Update Error</source>
        <translation>Error de actualización</translation>
    </message>
    <message>
        <source>Downloading update…</source>
        <translation>Descargando la actualización…</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Wharvel %1 is installed</source>
        <translation>Wharvel %1 está instalado</translation>
    </message>
    <message>
        <source>Restart Wharvel to use the new version.</source>
        <translation>Reinicia Wharvel para usar la nueva versión.</translation>
    </message>
    <message>
        <source>Restart Now</source>
        <translation>Reiniciar ahora</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Más tarde</translation>
    </message>
    <message>
        <source>Wharvel %1 is ready to install</source>
        <translation>Wharvel %1 está listo para instalarse</translation>
    </message>
    <message>
        <source>The verified update package was opened with your software installer. Finish the installation there, then restart Wharvel.

Package: %1</source>
        <translation>El paquete de actualización verificado se abrió con tu instalador de software. Termina allí la instalación y después reinicia Wharvel.

Paquete: %1</translation>
    </message>
</context>
<context>
    <name>wharvel::CheckForUpdatesView</name>
    <message>
        <source>Check for Updates…</source>
        <translation>Buscar actualizaciones…</translation>
    </message>
</context>
<context>
    <name>wharvel::ElevationBar</name>
    <message>
        <source>Show Only My Processes</source>
        <translation>Mostrar solo mis procesos</translation>
    </message>
    <message>
        <source>Dismiss message</source>
        <translation>Descartar el mensaje</translation>
    </message>
    <message>
        <source>Waiting for authentication to show every user&apos;s processes…</source>
        <translation>Esperando la autenticación para mostrar los procesos de todos los usuarios…</translation>
    </message>
    <message>
        <source>Showing every user&apos;s processes, as administrator.</source>
        <translation>Se muestran los procesos de todos los usuarios, como administrador.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>wharvel::ElevationViewModel</name>
    <message>
        <source>Authentication was cancelled.</source>
        <translation>Se canceló la autenticación.</translation>
    </message>
    <message>
        <source>Authentication failed: you are not allowed to see other users&apos; processes.</source>
        <translation>Falló la autenticación: no tiene permiso para ver los procesos de otros usuarios.</translation>
    </message>
    <message>
        <source>No authentication agent is running, so Wharvel cannot ask for the administrator password.</source>
        <translation>No hay ningún agente de autenticación en ejecución, así que Wharvel no puede pedir la contraseña de administrador.</translation>
    </message>
    <message>
        <source>The program that asks for the administrator password (pkexec) could not be started.</source>
        <translation>No se pudo iniciar el programa que pide la contraseña de administrador (pkexec).</translation>
    </message>
    <message>
        <source>The privileged helper is not installed.</source>
        <translation>El asistente con privilegios no está instalado.</translation>
    </message>
    <message>
        <source>The privileged helper gave an answer Wharvel does not understand.</source>
        <translation>El asistente con privilegios dio una respuesta que Wharvel no entiende.</translation>
    </message>
    <message>
        <source>The privileged helper stopped answering.</source>
        <translation>El asistente con privilegios dejó de responder.</translation>
    </message>
    <message>
        <source>The privileged helper ended unexpectedly.</source>
        <translation>El asistente con privilegios terminó inesperadamente.</translation>
    </message>
    <message>
        <source>%1 Showing your own processes only.</source>
        <translation>%1 Se muestran solo sus propios procesos.</translation>
    </message>
</context>
<context>
    <name>wharvel::IdentityTexts</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 (%2, %3)</source>
        <translation>%1 (%2, %3)</translation>
    </message>
    <message>
        <source>The container&apos;s own sockets, inside its network, are listed with “Show All Processes”.</source>
        <translation>Los sockets propios del contenedor, dentro de su red, se muestran con «Mostrar todos los procesos».</translation>
    </message>
    <message>
        <source>Forwarded by %1 (PID %2)</source>
        <translation>Reenviado por %1 (PID %2)</translation>
    </message>
    <message>
        <source>%1 container %2</source>
        <translation>Contenedor de %1 %2</translation>
    </message>
    <message>
        <source>Sandboxed application %1</source>
        <translation>Aplicación aislada %1</translation>
    </message>
    <message>
        <source>systemd unit %1 (user)</source>
        <translation>Unidad de systemd %1 (usuario)</translation>
    </message>
    <message>
        <source>systemd unit %1</source>
        <translation>Unidad de systemd %1</translation>
    </message>
    <message>
        <source>%1 (user)</source>
        <translation>%1 (usuario)</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Servicio</translation>
    </message>
    <message>
        <source>Container</source>
        <translation>Contenedor</translation>
    </message>
    <message>
        <source>App</source>
        <translation>Aplicación</translation>
    </message>
    <message>
        <source>Network namespace</source>
        <translation>Espacio de nombres de red</translation>
    </message>
    <message>
        <source>Forwarded to</source>
        <translation>Reenviado a</translation>
    </message>
</context>
<context>
    <name>wharvel::LocalPortsView</name>
    <message>
        <source>Filter by port, app, user, or address</source>
        <translation>Filtrar por puerto, aplicación, usuario o dirección</translation>
    </message>
    <message>
        <source>Filter ports</source>
        <translation>Filtrar puertos</translation>
    </message>
    <message>
        <source>Clear search</source>
        <translation>Borrar búsqueda</translation>
    </message>
    <message>
        <source>No Open Ports</source>
        <translation>No hay puertos abiertos</translation>
    </message>
    <message>
        <source>No network ports are currently in use.</source>
        <translation>Ahora mismo no hay ningún puerto de red en uso.</translation>
    </message>
    <message>
        <source>Unable to Read Ports</source>
        <translation>No se pueden leer los puertos</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Quit Selected Process</source>
        <translation>Salir del proceso seleccionado</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <source>Local Ports</source>
        <translation>Puertos locales</translation>
    </message>
    <message>
        <source>Close inspector</source>
        <translation>Cerrar el inspector</translation>
    </message>
    <message>
        <source>View mode</source>
        <translation>Modo de vista</translation>
    </message>
    <message>
        <source>View Mode</source>
        <translation>Modo de vista</translation>
    </message>
    <message>
        <source>Flat list view</source>
        <translation>Vista de lista</translation>
    </message>
    <message>
        <source>Grouped by app view</source>
        <translation>Vista agrupada por aplicación</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>En pausa</translation>
    </message>
    <message>
        <source>Resume auto-refresh</source>
        <translation>Reanudar la actualización automática</translation>
    </message>
    <message>
        <source>Pause auto-refresh</source>
        <translation>Pausar la actualización automática</translation>
    </message>
    <message>
        <source>Resumes automatic port scanning</source>
        <translation>Reanuda el escaneo automático de puertos</translation>
    </message>
    <message>
        <source>Pauses automatic port scanning</source>
        <translation>Pausa el escaneo automático de puertos</translation>
    </message>
    <message>
        <source>Refreshing every %L1s</source>
        <translation>Actualizando cada %L1 s</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Buscar</translation>
    </message>
    <message>
        <source>Show All Processes…</source>
        <translation>Mostrar todos los procesos…</translation>
    </message>
    <message>
        <source>Asks for the administrator password, then lists every user&apos;s processes</source>
        <translation>Pide la contraseña de administrador y después muestra los procesos de todos los usuarios</translation>
    </message>
    <message>
        <source>No Matches</source>
        <translation>Sin coincidencias</translation>
    </message>
    <message>
        <source>Clear Search</source>
        <translation>Borrar búsqueda</translation>
    </message>
    <message>
        <source>Shows every port again</source>
        <translation>Vuelve a mostrar todos los puertos</translation>
    </message>
    <message>
        <source>Export Ports</source>
        <translation>Exportar puertos</translation>
    </message>
    <message>
        <source>ports</source>
        <translation>puertos</translation>
    </message>
    <message>
        <source>The list could not be saved to “%1”.</source>
        <translation>No se pudo guardar la lista en «%1».</translation>
    </message>
    <message>
        <source>No matches for “%1”</source>
        <translation>Ninguna coincidencia con «%1»</translation>
    </message>
    <message numerus="yes">
        <source>Saved %Ln socket(s) to “%1”</source>
        <translation>
            <numerusform>Se guardó %Ln socket en «%1»</numerusform>
            <numerusform>Se guardaron %Ln sockets en «%1»</numerusform>
        </translation>
    </message>
    <message>
        <source>Grouped by service view</source>
        <translation>Vista agrupada por servicio</translation>
    </message>
    <message>
        <source>One section per service or container; other ports by their app</source>
        <translation>Una sección por servicio o contenedor; los demás puertos, por aplicación</translation>
    </message>
</context>
<context>
    <name>wharvel::LocalPortsViewModel</name>
    <message>
        <source>%1 quit successfully</source>
        <translation>%1 se cerró correctamente</translation>
    </message>
    <message>
        <source>Permission denied — cannot quit this process</source>
        <translation>Permiso denegado: no se puede salir de este proceso</translation>
    </message>
    <message>
        <source>%1 is no longer running</source>
        <translation>%1 ya no se está ejecutando</translation>
    </message>
    <message>
        <source>%1 is not a process that can be quit</source>
        <translation>%1 no es un proceso del que se pueda salir</translation>
    </message>
    <message>
        <source>%1 force quit successfully</source>
        <translation>Se forzó la salida de %1</translation>
    </message>
    <message>
        <source>Unable to read process information: too many open files</source>
        <translation>No se puede leer la información de los procesos: demasiados archivos abiertos</translation>
    </message>
    <message>
        <source>Unable to read process information</source>
        <translation>No se puede leer la información de los procesos</translation>
    </message>
    <message>
        <source>UDP has no connection to close</source>
        <translation>UDP no tiene ninguna conexión que cerrar</translation>
    </message>
    <message>
        <source>A listening socket has no connection to close</source>
        <translation>Un socket a la escucha no tiene ninguna conexión que cerrar</translation>
    </message>
    <message>
        <source>Closing connections is not available</source>
        <translation>No se pueden cerrar conexiones</translation>
    </message>
    <message>
        <source>Closing a connection needs administrator rights (CAP_NET_ADMIN); run `sudo wharvel-cli close` in a terminal</source>
        <translation>Cerrar una conexión requiere derechos de administrador (CAP_NET_ADMIN); ejecute `sudo wharvel-cli close` en un terminal</translation>
    </message>
    <message>
        <source>This socket has no connection to close</source>
        <translation>Este socket no tiene ninguna conexión que cerrar</translation>
    </message>
    <message>
        <source>Permission denied — closing a connection needs administrator rights (CAP_NET_ADMIN)</source>
        <translation>Permiso denegado: cerrar una conexión requiere derechos de administrador (CAP_NET_ADMIN)</translation>
    </message>
    <message>
        <source>This system&apos;s kernel cannot close single connections</source>
        <translation>El núcleo de este sistema no puede cerrar conexiones individuales</translation>
    </message>
    <message>
        <source>The connection could not be closed</source>
        <translation>No se pudo cerrar la conexión</translation>
    </message>
    <message>
        <source>Close the connection from %1 to %2? %3 (pid %4) keeps running.</source>
        <translation>¿Cerrar la conexión de %1 a %2? %3 (pid %4) seguirá en ejecución.</translation>
    </message>
    <message>
        <source>Close the connection from %1 to %2?</source>
        <translation>¿Cerrar la conexión de %1 a %2?</translation>
    </message>
    <message>
        <source>Closed the connection from %1 to %2</source>
        <translation>Se cerró la conexión de %1 a %2</translation>
    </message>
    <message>
        <source>The connection from %1 to %2 was already closed</source>
        <translation>La conexión de %1 a %2 ya estaba cerrada</translation>
    </message>
    <message>
        <source>%1 was not quit: it forwards a port to a container; stop the container instead</source>
        <translation>%1 no se ha cerrado: reenvía un puerto a un contenedor; detenga el contenedor en su lugar</translation>
    </message>
    <message>
        <source>Stopped the %1 container %2</source>
        <translation>Se detuvo el contenedor de %1 %2</translation>
    </message>
    <message>
        <source>The %1 container %2 was not running</source>
        <translation>El contenedor de %1 %2 no estaba en ejecución</translation>
    </message>
    <message>
        <source>%1 has no container %2</source>
        <translation>%1 no tiene ningún contenedor %2</translation>
    </message>
    <message>
        <source>Permission denied — %1 refused to stop %2</source>
        <translation>Permiso denegado: %1 se negó a detener %2</translation>
    </message>
    <message>
        <source>%1 could not be reached. To stop %2, run: %3</source>
        <translation>No se pudo contactar con %1. Para detener %2, ejecute: %3</translation>
    </message>
    <message>
        <source>%1 could not be reached to stop %2</source>
        <translation>No se pudo contactar con %1 para detener %2</translation>
    </message>
    <message>
        <source>%1 could not stop %2</source>
        <translation>%1 no pudo detener %2</translation>
    </message>
    <message>
        <source>%1 could not stop %2: %3</source>
        <translation>%1 no pudo detener %2: %3</translation>
    </message>
    <message>
        <source>Stopped %1</source>
        <translation>Se detuvo %1</translation>
    </message>
    <message>
        <source>Stopping %1 was canceled</source>
        <translation>Se canceló la detención de %1</translation>
    </message>
    <message>
        <source>Stopping %1 timed out</source>
        <translation>Se agotó el tiempo para detener %1</translation>
    </message>
    <message>
        <source>%1 failed to stop</source>
        <translation>%1 no se pudo detener</translation>
    </message>
    <message>
        <source>%1 was not stopped: a unit it depends on failed</source>
        <translation>%1 no se detuvo: falló una unidad de la que depende</translation>
    </message>
    <message>
        <source>systemd skipped stopping %1</source>
        <translation>systemd omitió detener %1</translation>
    </message>
    <message>
        <source>Permission denied — systemd refused to stop %1</source>
        <translation>Permiso denegado: systemd se negó a detener %1</translation>
    </message>
    <message>
        <source>systemd does not know %1</source>
        <translation>systemd no conoce %1</translation>
    </message>
    <message>
        <source>Your user&apos;s systemd could not be reached to stop %1</source>
        <translation>No se pudo contactar con el systemd de su usuario para detener %1</translation>
    </message>
    <message>
        <source>systemd could not be reached to stop %1</source>
        <translation>No se pudo contactar con systemd para detener %1</translation>
    </message>
    <message>
        <source>%1 could not be stopped</source>
        <translation>%1 no se pudo detener</translation>
    </message>
    <message>
        <source>%1 could not be stopped: %2</source>
        <translation>%1 no se pudo detener: %2</translation>
    </message>
</context>
<context>
    <name>wharvel::MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Archivo</translation>
    </message>
    <message>
        <source>New Window</source>
        <translation>Ventana nueva</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Ajustes…</translation>
    </message>
    <message>
        <source>Ctrl+,</source>
        <translation>Ctrl+,</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Cerrar ventana</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ver</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Actualizar</translation>
    </message>
    <message>
        <source>Ctrl+R</source>
        <translation>Ctrl+R</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ay&amp;uda</translation>
    </message>
    <message>
        <source>Wharvel Help</source>
        <translation>Ayuda de Wharvel</translation>
    </message>
    <message>
        <source>Ctrl+?</source>
        <translation>Ctrl+?</translation>
    </message>
    <message>
        <source>About Wharvel</source>
        <translation>Acerca de Wharvel</translation>
    </message>
    <message>
        <source>Wharvel %1
What is listening on this port?</source>
        <translation>Wharvel %1
¿Qué está escuchando en este puerto?</translation>
    </message>
    <message>
        <source>Select a Section</source>
        <translation>Elige una sección</translation>
    </message>
    <message>
        <source>Choose Local Ports or Remote Scan from the sidebar.</source>
        <translation>Elige Puertos locales o Escaneo remoto en la barra lateral.</translation>
    </message>
    <message>
        <source>%1 — Wharvel</source>
        <translation>%1 — Wharvel</translation>
    </message>
    <message>
        <source>Local Ports</source>
        <translation>Puertos locales</translation>
    </message>
    <message>
        <source>Remote Scan</source>
        <translation>Escaneo remoto</translation>
    </message>
    <message>
        <source>Show All Processes…</source>
        <translation>Mostrar todos los procesos…</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportar…</translation>
    </message>
    <message>
        <source>Saves what the screen lists as CSV or JSON</source>
        <translation>Guarda lo que muestra la pantalla como CSV o JSON</translation>
    </message>
    <message>
        <source>As a Flat List</source>
        <translation>Como lista plana</translation>
    </message>
    <message>
        <source>Grouped by App</source>
        <translation>Agrupado por aplicación</translation>
    </message>
    <message>
        <source>Show Inspector</source>
        <translation>Mostrar inspector</translation>
    </message>
    <message>
        <source>Pause Auto-Refresh</source>
        <translation>Pausar actualización automática</translation>
    </message>
    <message>
        <source>Grouped by Service</source>
        <translation>Agrupado por servicio</translation>
    </message>
</context>
<context>
    <name>wharvel::PortGroupedModel</name>
    <message>
        <source>Show details for %1</source>
        <translation>Mostrar los detalles de %1</translation>
    </message>
    <message>
        <source>Port %1, %2, %3</source>
        <translation>Puerto %1, %2, %3</translation>
    </message>
    <message numerus="yes">
        <source>%1, %Ln port(s)</source>
        <translation>
            <numerusform>%1, %Ln puerto</numerusform>
            <numerusform>%1, %Ln puertos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>wharvel::PortGroupedView</name>
    <message>
        <source>Open ports by application</source>
        <translation>Puertos abiertos por aplicación</translation>
    </message>
    <message>
        <source>Press Return on an application to show its details; open the context menu to quit it.</source>
        <translation>Pulsa Intro sobre una aplicación para ver sus detalles; abre el menú contextual para salir de ella.</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>Mostrar detalles</translation>
    </message>
    <message>
        <source>PID %1</source>
        <translation>PID %1</translation>
    </message>
    <message numerus="yes">
        <source>(%Ln port(s))</source>
        <translation>
            <numerusform>(%Ln puerto)</numerusform>
            <numerusform>(%Ln puertos)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>wharvel::PortTableModel</name>
    <message>
        <source>User ID %1</source>
        <translation>ID de usuario %1</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Puerto</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Estado</translation>
    </message>
    <message>
        <source>Process</source>
        <translation>Proceso</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Usuario</translation>
    </message>
    <message>
        <source>Local Address</source>
        <translation>Dirección local</translation>
    </message>
    <message>
        <source>Remote Address</source>
        <translation>Dirección remota</translation>
    </message>
    <message>
        <source>Closed since the last refresh</source>
        <translation>Cerrado desde la última actualización</translation>
    </message>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>Sent</source>
        <translation>Enviado</translation>
    </message>
    <message>
        <source>Received</source>
        <translation>Recibido</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Velocidad</translation>
    </message>
    <message>
        <source>New since the last refresh</source>
        <translation>Nuevo desde la última actualización</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Servicio</translation>
    </message>
</context>
<context>
    <name>wharvel::PortTableView</name>
    <message>
        <source>Open ports</source>
        <translation>Puertos abiertos</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message>
        <source>Protocol</source>
        <translation>Protocolo</translation>
    </message>
    <message>
        <source>This socket has closed</source>
        <translation>Este socket se ha cerrado</translation>
    </message>
    <message>
        <source>Columns</source>
        <translation>Columnas</translation>
    </message>
    <message>
        <source>Close Connection…</source>
        <translation>Cerrar conexión…</translation>
    </message>
    <message>
        <source>Fit Columns to Window</source>
        <translation>Ajustar columnas a la ventana</translation>
    </message>
</context>
<context>
    <name>wharvel::Preferences</name>
    <message>
        <source>it is not a regular file</source>
        <translation>no es un archivo normal</translation>
    </message>
    <message>
        <source>it is larger than %1 KiB</source>
        <translation>ocupa más de %1 KiB</translation>
    </message>
    <message>
        <source>The settings file %1 could not be used (%2), so Wharvel started with its default settings. The file was moved to %3.</source>
        <translation>No se pudo usar el archivo de ajustes %1 (%2), así que Wharvel se inició con los ajustes predeterminados. El archivo se movió a %3.</translation>
    </message>
    <message>
        <source>The settings file %1 could not be used (%2), so Wharvel started with its default settings. It could not be moved aside (%3), so changes to the settings will not be saved.</source>
        <translation>No se pudo usar el archivo de ajustes %1 (%2), así que Wharvel se inició con los ajustes predeterminados. No se pudo apartar (%3), así que los cambios en los ajustes no se guardarán.</translation>
    </message>
    <message>
        <source>Changes to the settings cannot be saved: %1 is read-only.</source>
        <translation>Los cambios en los ajustes no se pueden guardar: %1 es de solo lectura.</translation>
    </message>
    <message>
        <source>Changes to the settings could not be saved to %1.</source>
        <translation>No se pudieron guardar los cambios en los ajustes en %1.</translation>
    </message>
</context>
<context>
    <name>wharvel::ProcessDetailView</name>
    <message>
        <source>Process details</source>
        <translation>Detalles del proceso</translation>
    </message>
    <message>
        <source>Memory</source>
        <translation>Memoria</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>Uptime</source>
        <translation>Tiempo activo</translation>
    </message>
    <message>
        <source>Executable</source>
        <translation>Ejecutable</translation>
    </message>
    <message>
        <source>User %1 (UID %2)</source>
        <translation>Usuario %1 (UID %2)</translation>
    </message>
    <message>
        <source>UID %1</source>
        <translation>UID %1</translation>
    </message>
    <message>
        <source>No owner</source>
        <translation>Sin propietario</translation>
    </message>
    <message>
        <source>PID %1 · %2</source>
        <translation>PID %1 · %2</translation>
    </message>
    <message>
        <source>PID %1</source>
        <translation>PID %1</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
    <message>
        <source>Connections (%1)</source>
        <translation>Conexiones (%1)</translation>
    </message>
    <message>
        <source>No open connections</source>
        <translation>No hay conexiones abiertas</translation>
    </message>
    <message>
        <source>%1d %2h</source>
        <translation>%1 d %2 h</translation>
    </message>
    <message>
        <source>%1h %2m</source>
        <translation>%1 h %2 min</translation>
    </message>
    <message>
        <source>%1m</source>
        <translation>%1 min</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>This process has exited. The figures below are the last known.</source>
        <translation>Este proceso ha terminado. Las cifras siguientes son las últimas conocidas.</translation>
    </message>
    <message>
        <source>Last memory</source>
        <translation>Última memoria</translation>
    </message>
    <message>
        <source>Last CPU</source>
        <translation>Última CPU</translation>
    </message>
    <message>
        <source>Throughput</source>
        <translation>Tráfico</translation>
    </message>
    <message>
        <source>RTT %1 ms</source>
        <translation>RTT %1 ms</translation>
    </message>
    <message>
        <source>Close Connection…</source>
        <translation>Cerrar conexión…</translation>
    </message>
    <message>
        <source>Uptime at exit</source>
        <translation>Tiempo activo al terminar</translation>
    </message>
</context>
<context>
    <name>wharvel::ProcessName</name>
    <message>
        <source>Process</source>
        <translation>Proceso</translation>
    </message>
    <message>
        <source>Unknown Process</source>
        <translation>Proceso desconocido</translation>
    </message>
</context>
<context>
    <name>wharvel::RemoteScanView</name>
    <message>
        <source>Remote Scan</source>
        <translation>Escaneo remoto</translation>
    </message>
    <message>
        <source>Hostname or IP address</source>
        <translation>Nombre de host o dirección IP</translation>
    </message>
    <message>
        <source>Host to scan</source>
        <translation>Host que escanear</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Escanear</translation>
    </message>
    <message>
        <source>Start scan</source>
        <translation>Iniciar el escaneo</translation>
    </message>
    <message>
        <source>Scans the host for open ports</source>
        <translation>Busca puertos abiertos en el host</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Cancel scan</source>
        <translation>Cancelar el escaneo</translation>
    </message>
    <message>
        <source>Advanced Options</source>
        <translation>Opciones avanzadas</translation>
    </message>
    <message>
        <source>Port range:</source>
        <translation>Rango de puertos:</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Inicio</translation>
    </message>
    <message>
        <source>Start port</source>
        <translation>Puerto inicial</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Fin</translation>
    </message>
    <message>
        <source>End port</source>
        <translation>Puerto final</translation>
    </message>
    <message>
        <source>to</source>
        <translation>a</translation>
    </message>
    <message>
        <source>Timeout:</source>
        <translation>Tiempo de espera:</translation>
    </message>
    <message>
        <source>Connection timeout</source>
        <translation>Tiempo de espera de conexión</translation>
    </message>
    <message>
        <source>Concurrency:</source>
        <translation>Simultaneidad:</translation>
    </message>
    <message>
        <source>Maximum concurrent connections</source>
        <translation>Máximo de conexiones simultáneas</translation>
    </message>
    <message>
        <source>No Scan Results</source>
        <translation>No hay resultados del escaneo</translation>
    </message>
    <message>
        <source>Enter a hostname or IP address and press Scan.</source>
        <translation>Escribe un nombre de host o una dirección IP y pulsa Escanear.</translation>
    </message>
    <message>
        <source>Open ports found</source>
        <translation>Puertos abiertos encontrados</translation>
    </message>
    <message>
        <source>%1s</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 segundos</translation>
    </message>
    <message>
        <source>Progress</source>
        <translation>Progreso</translation>
    </message>
    <message>
        <source>%1% complete</source>
        <translation>%1 % completado</translation>
    </message>
    <message numerus="yes">
        <source>%Ln connection(s)</source>
        <translation>
            <numerusform>%Ln conexión</numerusform>
            <numerusform>%Ln conexiones</numerusform>
        </translation>
    </message>
    <message>
        <source>Clear host</source>
        <translation>Borrar el host</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportar…</translation>
    </message>
    <message>
        <source>Export results</source>
        <translation>Exportar resultados</translation>
    </message>
    <message>
        <source>Saves the open ports found as CSV or JSON</source>
        <translation>Guarda los puertos abiertos encontrados como CSV o JSON</translation>
    </message>
    <message>
        <source>Export Scan Results</source>
        <translation>Exportar resultados del escaneo</translation>
    </message>
    <message>
        <source>scan</source>
        <translation>escaneo</translation>
    </message>
    <message>
        <source>The results could not be saved to “%1”.</source>
        <translation>No se pudieron guardar los resultados en «%1».</translation>
    </message>
</context>
<context>
    <name>wharvel::RemoteScanViewModel</name>
    <message>
        <source>Enter a valid hostname or IP address</source>
        <translation>Escribe un nombre de host o una dirección IP válidos</translation>
    </message>
    <message>
        <source>The port range is invalid: the last port (%1) is lower than the first port (%2)</source>
        <translation>El rango de puertos no es válido: el último puerto (%1) es menor que el primero (%2)</translation>
    </message>
    <message>
        <source>Scan failed: %1</source>
        <translation>El escaneo falló: %1</translation>
    </message>
    <message>
        <source>Cannot resolve host %1</source>
        <translation>No se puede resolver el host %1</translation>
    </message>
    <message>
        <source>This computer ran out of file descriptors or local ports for new connections.</source>
        <translation>Este equipo se quedó sin descriptores de archivo o puertos locales para conexiones nuevas.</translation>
    </message>
    <message>
        <source>The scan was cancelled.</source>
        <translation>Se canceló el escaneo.</translation>
    </message>
    <message numerus="yes">
        <source>Scan cancelled — showing partial results (%1 of %Ln port(s) checked)</source>
        <translation>
            <numerusform>Escaneo cancelado: resultados parciales (%1 de %Ln puerto comprobado)</numerusform>
            <numerusform>Escaneo cancelado: resultados parciales (%1 de %Ln puertos comprobados)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Scanning %1 — %2 of %Ln port(s) checked</source>
        <translation>
            <numerusform>Escaneando %1: %2 de %Ln puerto comprobado</numerusform>
            <numerusform>Escaneando %1: %2 de %Ln puertos comprobados</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln open port(s) found on %1</source>
        <translation>
            <numerusform>%Ln puerto abierto encontrado en %1</numerusform>
            <numerusform>%Ln puertos abiertos encontrados en %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>wharvel::ScanResultsModel</name>
    <message>
        <source>Unknown</source>
        <translation>Desconocido</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Puerto</translation>
    </message>
    <message>
        <source>Service</source>
        <translation>Servicio</translation>
    </message>
    <message>
        <source>Latency</source>
        <translation>Latencia</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 ms</translation>
    </message>
</context>
<context>
    <name>wharvel::ServiceName</name>
    <message>
        <source>FTP Data</source>
        <translation>Datos FTP</translation>
    </message>
    <message>
        <source>DHCP Server</source>
        <translation>Servidor DHCP</translation>
    </message>
    <message>
        <source>DHCP Client</source>
        <translation>Cliente DHCP</translation>
    </message>
    <message>
        <source>NetBIOS Name</source>
        <translation>Nombres NetBIOS</translation>
    </message>
    <message>
        <source>NetBIOS Datagram</source>
        <translation>Datagramas NetBIOS</translation>
    </message>
    <message>
        <source>NetBIOS Session</source>
        <translation>Sesión NetBIOS</translation>
    </message>
    <message>
        <source>SNMP Trap</source>
        <translation>Trampas SNMP</translation>
    </message>
    <message>
        <source>SMTP Submission</source>
        <translation>Envío SMTP</translation>
    </message>
    <message>
        <source>Dev Server</source>
        <translation>Servidor de desarrollo</translation>
    </message>
    <message>
        <source>PostgreSQL Alt</source>
        <translation>PostgreSQL alternativo</translation>
    </message>
    <message>
        <source>VNC Alt</source>
        <translation>VNC alternativo</translation>
    </message>
    <message>
        <source>IRC Alt</source>
        <translation>IRC alternativo</translation>
    </message>
    <message>
        <source>HTTP Alt</source>
        <translation>HTTP alternativo</translation>
    </message>
    <message>
        <source>HTTPS Alt</source>
        <translation>HTTPS alternativo</translation>
    </message>
    <message>
        <source>HTTP Proxy</source>
        <translation>Proxy HTTP</translation>
    </message>
    <message>
        <source>MongoDB Alt</source>
        <translation>MongoDB alternativo</translation>
    </message>
    <message>
        <source>MongoDB Web</source>
        <translation>Web de MongoDB</translation>
    </message>
    <message>
        <source>Elasticsearch Transport</source>
        <translation>Transporte de Elasticsearch</translation>
    </message>
    <message>
        <source>RabbitMQ Management</source>
        <translation>Gestión de RabbitMQ</translation>
    </message>
    <message>
        <source>Kubernetes API</source>
        <translation>API de Kubernetes</translation>
    </message>
</context>
<context>
    <name>wharvel::SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Refresh interval</source>
        <translation>Intervalo de actualización</translation>
    </message>
    <message>
        <source>Remote Scan</source>
        <translation>Escaneo remoto</translation>
    </message>
    <message>
        <source>Clear Scan History</source>
        <translation>Borrar el historial de escaneos</translation>
    </message>
    <message>
        <source>Support</source>
        <translation>Soporte</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Correo</translation>
    </message>
    <message>
        <source>Open in Mail</source>
        <translation>Abrir en el correo</translation>
    </message>
    <message numerus="yes">
        <source>%Ln second(s)</source>
        <translation>
            <numerusform>%Ln segundo</numerusform>
            <numerusform>%Ln segundos</numerusform>
        </translation>
    </message>
    <message>
        <source>Highlight new and closed connections</source>
        <translation>Resaltar conexiones nuevas y cerradas</translation>
    </message>
    <message>
        <source>New rows are tinted for a few seconds; closed ones stay greyed for one refresh</source>
        <translation>Las filas nuevas se resaltan unos segundos; las cerradas quedan en gris durante una actualización</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Apariencia</translation>
    </message>
    <message>
        <source>Fully applied the next time Wharvel starts</source>
        <translation>Se aplica por completo la próxima vez que se inicie Wharvel</translation>
    </message>
    <message>
        <source>System</source>
        <translation>Sistema</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>Claro</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>Oscuro</translation>
    </message>
</context>
<context>
    <name>wharvel::SidebarView</name>
    <message>
        <source>Sections</source>
        <translation>Secciones</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Supervisar</translation>
    </message>
    <message>
        <source>Local Ports</source>
        <translation>Puertos locales</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Escanear</translation>
    </message>
    <message>
        <source>Remote Scan</source>
        <translation>Escaneo remoto</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Quitar</translation>
    </message>
    <message>
        <source>Scan %1 again</source>
        <translation>Volver a escanear %1</translation>
    </message>
    <message numerus="yes">
        <source>Local Ports, %Ln open</source>
        <translation>
            <numerusform>Puertos locales, %Ln abierto</numerusform>
            <numerusform>Puertos locales, %Ln abiertos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>wharvel::SocketState</name>
    <message>
        <source>Listen</source>
        <translation>Escuchando</translation>
    </message>
    <message>
        <source>Established</source>
        <translation>Establecida</translation>
    </message>
    <message>
        <source>Close Wait</source>
        <translation>Espera de cierre</translation>
    </message>
    <message>
        <source>Time Wait</source>
        <translation>Espera temporal</translation>
    </message>
    <message>
        <source>SYN Sent</source>
        <translation>SYN enviado</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Otro</translation>
    </message>
</context>
<context>
    <name>wharvel::ThroughputChart</name>
    <message>
        <source>%1/s</source>
        <translation>%1/s</translation>
    </message>
    <message>
        <source>Throughput</source>
        <translation>Tráfico</translation>
    </message>
    <message>
        <source>No traffic measured yet</source>
        <translation>Aún no se ha medido tráfico</translation>
    </message>
    <message>
        <source>Now sending %1 and receiving %2; at most %3 in the last minutes</source>
        <translation>Enviando %1 y recibiendo %2; como máximo %3 en los últimos minutos</translation>
    </message>
</context>
<context>
    <name>wharvel::UpdateOfferDialog</name>
    <message>
        <source>Install Update</source>
        <translation>Instalar actualización</translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation>Omitir esta versión</translation>
    </message>
    <message>
        <source>Remind Me Later</source>
        <translation>Recordármelo más tarde</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Actualización de software</translation>
    </message>
    <message>
        <source>A new version of Wharvel is available!</source>
        <translation>¡Hay una nueva versión de Wharvel!</translation>
    </message>
    <message>
        <source>Wharvel %1 has been downloaded and is ready to install—you have %2. Would you like to install it now?</source>
        <translation>Wharvel %1 se ha descargado y está listo para instalarse (tienes la %2). ¿Quieres instalarlo ahora?</translation>
    </message>
    <message>
        <source>Wharvel %1 is now available—you have %2. Would you like to install it now?</source>
        <translation>Wharvel %1 ya está disponible (tienes la %2). ¿Quieres instalarlo ahora?</translation>
    </message>
    <message>
        <source>Release Notes:</source>
        <translation>Notas de la versión:</translation>
    </message>
    <message>
        <source>Release Notes</source>
        <translation>Notas de la versión</translation>
    </message>
    <message>
        <source>Wharvel %1 is now available—you have %2. This copy of Wharvel cannot install it by itself: it was not installed from the Wharvel AppImage or Debian package, or no package of its kind is published for this release. Get the new version from the release page.</source>
        <translation>Wharvel %1 ya está disponible (tienes la %2). Esta copia de Wharvel no puede instalarla por sí misma: no se instaló desde la AppImage ni desde el paquete Debian de Wharvel, o esta versión no publica un paquete de su tipo. Consigue la nueva versión en la página de la versión.</translation>
    </message>
    <message>
        <source>Release page: %1</source>
        <translation>Página de la versión: %1</translation>
    </message>
    <message>
        <source>Open Release Page</source>
        <translation>Abrir la página de la versión</translation>
    </message>
</context>
<context>
    <name>wharvel::UpdateSettingsViewModel</name>
    <message>
        <source>This copy of Wharvel was not installed from its AppImage or its Debian package, so it cannot update itself: new versions are announced with a link to their release page, and nothing is downloaded.</source>
        <translation>Esta copia de Wharvel no se instaló desde su AppImage ni desde su paquete Debian, así que no puede actualizarse por sí misma: las nuevas versiones se anuncian con un enlace a su página y no se descarga nada.</translation>
    </message>
</context>
<context>
    <name>wharvel::Updater</name>
    <message>
        <source>The update address %1 is not allowed: updates are only downloaded over HTTPS.</source>
        <translation>La dirección de actualización %1 no está permitida: las actualizaciones solo se descargan por HTTPS.</translation>
    </message>
    <message>
        <source>The folder %1 could not be created.</source>
        <translation>No se pudo crear la carpeta %1.</translation>
    </message>
    <message>
        <source>The update could not be saved to %1: %2</source>
        <translation>No se pudo guardar la actualización en %1: %2</translation>
    </message>
    <message>
        <source>The update server redirected to %1, which is not an HTTPS address.</source>
        <translation>El servidor de actualizaciones redirigió a %1, que no es una dirección HTTPS.</translation>
    </message>
    <message>
        <source>The update could not be downloaded: the server answered %1.</source>
        <translation>No se pudo descargar la actualización: el servidor respondió %1.</translation>
    </message>
    <message>
        <source>The server announced %1 bytes, but the update feed announced %2.</source>
        <translation>El servidor anunció %1 bytes, pero el canal de actualizaciones anunció %2.</translation>
    </message>
    <message>
        <source>The download was cancelled.</source>
        <translation>Se canceló la descarga.</translation>
    </message>
    <message>
        <source>The update could not be saved: %1</source>
        <translation>No se pudo guardar la actualización: %1</translation>
    </message>
    <message>
        <source>The update could not be downloaded: %1</source>
        <translation>No se pudo descargar la actualización: %1</translation>
    </message>
    <message>
        <source>The update could not be saved to %1.</source>
        <translation>No se pudo guardar la actualización en %1.</translation>
    </message>
    <message>
        <source>The update was refused because it could not be verified: %1 The downloaded file was deleted and nothing was installed.</source>
        <translation>Se rechazó la actualización porque no se pudo verificar: %1 El archivo descargado se eliminó y no se instaló nada.</translation>
    </message>
    <message>
        <source>The update feed could not be read: %1</source>
        <translation>No se pudo leer el canal de actualizaciones: %1</translation>
    </message>
    <message>
        <source>it is larger than %1 KiB.</source>
        <translation>ocupa más de %1 KiB.</translation>
    </message>
    <message>
        <source>it contains a document type declaration, which update feeds may not use.</source>
        <translation>contiene una declaración de tipo de documento, que los canales de actualizaciones no pueden usar.</translation>
    </message>
    <message>
        <source>it refers to an entity, which update feeds may not use.</source>
        <translation>hace referencia a una entidad, que los canales de actualizaciones no pueden usar.</translation>
    </message>
    <message>
        <source>its elements are nested too deeply.</source>
        <translation>sus elementos están anidados a demasiada profundidad.</translation>
    </message>
    <message>
        <source>it is not an RSS feed.</source>
        <translation>no es un canal RSS.</translation>
    </message>
    <message>
        <source>%1 (line %2, column %3).</source>
        <translation>%1 (línea %2, columna %3).</translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>está vacío.</translation>
    </message>
    <message>
        <source>The downloaded update could not be read: %1.</source>
        <translation>No se pudo leer la actualización descargada: %1.</translation>
    </message>
    <message>
        <source>it is a symbolic link</source>
        <translation>es un enlace simbólico</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>no es un archivo normal</translation>
    </message>
    <message>
        <source>Wharvel could not replace %1: %2. The verified update is at %3.</source>
        <translation>Wharvel no pudo reemplazar %1: %2. La actualización verificada está en %3.</translation>
    </message>
    <message>
        <source>The verified update package could not be opened. Open %1 with your software installer to finish the update.</source>
        <translation>No se pudo abrir el paquete de actualización verificado. Abre %1 con tu instalador de software para terminar la actualización.</translation>
    </message>
    <message>
        <source>Wharvel was updated, but the new version could not be started. Start it again yourself.</source>
        <translation>Wharvel se actualizó, pero la nueva versión no se pudo iniciar. Vuelve a iniciarlo tú mismo.</translation>
    </message>
    <message>
        <source>The update feed was refused because it could not be verified: %1</source>
        <translation>Se rechazó el canal de actualizaciones porque no se pudo verificar: %1</translation>
    </message>
    <message>
        <source>this build of Wharvel has no update signing key.</source>
        <translation>esta compilación de Wharvel no tiene clave de firma de actualizaciones.</translation>
    </message>
    <message>
        <source>the signature checker could not be initialised.</source>
        <translation>no se pudo iniciar el verificador de firmas.</translation>
    </message>
    <message>
        <source>its signature file does not hold an Ed25519 signature.</source>
        <translation>su archivo de firma no contiene una firma Ed25519.</translation>
    </message>
    <message>
        <source>its signature is not valid.</source>
        <translation>su firma no es válida.</translation>
    </message>
    <message>
        <source>The download is longer than the %1 bytes the update feed announced.</source>
        <translation>La descarga ocupa más de los %1 bytes que anunció el canal de actualizaciones.</translation>
    </message>
    <message>
        <source>The download has %1 bytes, but the update feed announced %2.</source>
        <translation>La descarga tiene %1 bytes, pero el canal de actualizaciones anunció %2.</translation>
    </message>
    <message>
        <source>The download&apos;s SHA-256 checksum is not the one the signed update feed gives.</source>
        <translation>La suma de comprobación SHA-256 de la descarga no es la que indica el canal de actualizaciones firmado.</translation>
    </message>
    <message>
        <source>This build of Wharvel cannot update itself: it was built without the key that verifies updates. Get new versions where you got this one.</source>
        <translation>Esta compilación de Wharvel no puede actualizarse: se compiló sin la clave que verifica las actualizaciones. Consigue las versiones nuevas donde conseguiste esta.</translation>
    </message>
    <message>
        <source>The update feed address %1 is not allowed: updates are only fetched over HTTPS.</source>
        <translation>La dirección del canal de actualizaciones %1 no está permitida: las actualizaciones solo se obtienen por HTTPS.</translation>
    </message>
    <message>
        <source>The %1 redirected to %2, which is not an HTTPS address.</source>
        <translation>Se redirigió %1 a %2, que no es una dirección HTTPS.</translation>
    </message>
    <message>
        <source>The %1 could not be read: it is larger than %2 KiB.</source>
        <translation>No se pudo leer %1: ocupa más de %2 KiB.</translation>
    </message>
    <message>
        <source>update feed</source>
        <translation>el canal de actualizaciones</translation>
    </message>
    <message>
        <source>update feed&apos;s signature</source>
        <translation>la firma del canal de actualizaciones</translation>
    </message>
    <message>
        <source>The %1 could not be loaded from %2: %3</source>
        <translation>No se pudo cargar %1 desde %2: %3</translation>
    </message>
    <message>
        <source>The %1 could not be loaded from %2: the server answered %3.</source>
        <translation>No se pudo cargar %1 desde %2: el servidor respondió %3.</translation>
    </message>
</context>
<context>
    <name>wharvel::UpdatesSettingsTab</name>
    <message>
        <source>Updates</source>
        <translation>Actualizaciones</translation>
    </message>
    <message>
        <source>Automatically check for updates</source>
        <translation>Buscar actualizaciones automáticamente</translation>
    </message>
    <message>
        <source>Automatically download updates</source>
        <translation>Descargar actualizaciones automáticamente</translation>
    </message>
</context>
<context>
    <name>wharvel::WharvelApp</name>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
</context>
</TS>
