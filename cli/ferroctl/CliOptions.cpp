#include "CliOptions.h"

#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

namespace ferroctl {

namespace {
bool toPort(const std::string& s, int& port) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < 1 || v > 65535) return false;
    port = int(v);
    return true;
}

std::string withSeparator(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}
} // namespace

void PrintUsage(std::FILE* to) {
    std::fputs("Aufruf: ferroctl [Optionen] KOMMANDO [ARGUMENTE]\n"
               "\n"
               "Optionen (auch hinter dem Kommando):\n"
               "  --host H              Adresse des Geräts (Vorgabe 127.0.0.1)\n"
               "  --port P              CCCI-Port (Vorgabe 5040)\n"
               "  --ipv6                über IPv6 verbinden\n"
               "  --ssh                 über SSH verbinden (mit --user und --password)\n"
               "  --serial GERÄT        das Gerät hängt an dieser seriellen Leitung\n"
               "                        (/dev/ttyUSB0, /dev/pts/N)\n"
               "  --user U              Benutzername\n"
               "  --password W          Passwort\n"
               "  --ini-dir ORDNER      Ordner des Host-Key-Speichers und der Sprachdateien\n"
               "  --data-dir ORDNER     Datenordner (Aufzeichnungen landen in <Seriennummer>/Recorder/)\n"
               "  --timeout MS          Zeitlimit des Verbindungsaufbaus in Millisekunden\n"
               "  --yes                 Rückfragen bejahen (neuer Host-Key, neue Sprachdateien)\n"
               "  --ftp                 Dateien per FTP holen\n"
               "  --ftp-port N          FTP-Port des Geräts (Vorgabe 21)\n"
               "  --lang DATEI          Sprachdatei für die Namen bei show, export, params\n"
               "                        (Vorgabe: lang_de.XML im --ini-dir)\n"
               "  -v                    jeden Schritt auf stderr protokollieren\n"
               "  -h, --help            diese Hilfe zeigen\n"
               "\n"
               "Kommandos:\n"
               "  identify              Kennung des Geräts als JSON\n"
               "  lua ZEILE             eine Zeile Lua auf dem Gerät ausführen und ihre Ausgabe zeigen\n"
               "  setup-get DATEI       das Setup-XML des Geräts in DATEI schreiben\n"
               "  setup-put DATEI       ein Setup senden und auf die Bestätigung warten\n"
               "  ls rec|evt            Aufzeichnungen oder Ereignisse auflisten:\n"
               "                        Name, Größe in Bytes, Beginn, Ende (UTC)\n"
               "  get rec|evt NAME      nach --data-dir/<Seriennummer>/Recorder bzw. Event laden;\n"
               "                        eine angefangene Datei wird fortgesetzt\n"
               "    [--deadline SEKUNDEN] die Übertragung nach so vielen Sekunden abbrechen\n"
               "  sync [--class KLASSE,...] [--events] [--deadline SEKUNDEN] [GERÄT ...]\n"
               "                        jede neue oder gewachsene Aufzeichnung (mit --events auch die\n"
               "                        Ereignisse) nach --data-dir laden, angefangene fortsetzen;\n"
               "                        GERÄT: HOST:PORT, ssh://BENUTZER:PASSWORT@HOST:PORT oder ein\n"
               "                        serielles Gerät, mehrere zugleich; ohne GERÄT das von --host,\n"
               "                        --port, --ssh, --serial; eine Zeile je Gerät, Exit-Code 1 wenn\n"
               "                        eines fehlschlug; --deadline gilt je Datei\n"
               "  stream KLASSE [--count N] [--csv]\n"
               "                        Live-Blöcke einer Datenklasse als CSV, eine Zeile je Block;\n"
               "                        KLASSE: 10T, 150T, 10min, 2h, 1s, 10s, Ns, Mmin, osc\n"
               "                        (oder ihre Nummer 0 bis 8); N Blöcke, Vorgabe 10,\n"
               "                        bei 0 nur die Kopfzeile\n"
               "  show DATEI            Kopf, Spalten oder Ereignisse einer Aufzeichnungs-, Ereignis-\n"
               "                        oder Binäreingangsdatei als JSON\n"
               "  export DATEI --csv AUSGABE [--columns ID,...]\n"
               "                        Aufzeichnung als CSV: eine Zeile je Datensatz, Zeit nach\n"
               "                        ISO 8601 zuerst; ID dezimal oder 0x hexadezimal\n"
               "  export DATEI --comtrade BASIS\n"
               "                        Osc- oder Hp-Aufzeichnung als COMTRADE (IEEE C37.111-2013):\n"
               "                        BASIS.cfg und BASIS.dat\n"
               "  report DATEI [--events EREIGNISDATEI ...] --pdf AUSGABE.pdf\n"
               "                        Bericht nach EN 50160 einer 10-Minuten-Aufzeichnung als PDF:\n"
               "                        Größen je Beobachtungswoche gegen die Grenzwerte, Einbrüche und\n"
               "                        Überhöhungen des Zeitraums, Statistik der Harmonischen\n"
               "  params [--setup DATEI] [--level 0|1|2] [--csv]\n"
               "                        die Parameter des Setups wie im Raster: vom Gerät oder aus\n"
               "                        DATEI, auf Stufe 0 Basisansicht, 1 Expertenansicht (Vorgabe),\n"
               "                        2 Service; mit --csv als CSV mit der Kopfzeile\n"
               "                        path,id,name,value,default,min,max,type,editable\n"
               "  param-set ID=WERT ... [--setup DATEI] [--send]\n"
               "                        Werte prüfen und setzen wie im Raster (Stufe 2); ein\n"
               "                        korrigierter Wert wird gemeldet und korrigiert geschrieben\n"
               "                        (Exit-Code 3); in DATEI und/oder mit --send an das Gerät\n"
               "  flash ARCHIV [--backup ORDNER] [--reboot-timeout S] [GERÄT ...]\n"
               "                        Firmware-Update: zeigt die Änderungen, fragt (außer mit --yes)\n"
               "                        und aktualisiert die Geräte, bis zu 4 gleichzeitig, vorher mit\n"
               "                        Parametersicherung in ORDNER; GERÄT: HOST:PORT, tcp://HOST:PORT,\n"
               "                        ssh://BENUTZER:PASSWORT@HOST:PORT oder ein serielles Gerät\n"
               "                        (/dev/ttyUSB0), ohne GERÄT das der\n"
               "                        Optionen; Exit-Code 0 nur, wenn alle mit der neuen Firmware\n"
               "                        zurückkamen\n"
               "  setup-diff A B        zwei Setup-Dateien vergleichen wie beim Import einer Vorlage:\n"
               "                        je Unterschied Pfad, Id, Name, Wert in A, Wert in B\n"
               "                        (Tab-getrennt); Exit-Code 0 gleich, 1 verschieden\n"
               "  setup-delta A B AUS   die Unterschiede von B gegenüber A als Delta-Setup in AUS\n"
               "  setup-csv DATEI AUS   das Setup als CSV-Liste (Name;Wert) in AUS\n"
               "  commands              die Kommandotabelle des Protokolls\n"
               "  status [--json]       der Gerätestatus (Laufwerke, Last, Verbindungen, Zeit, SCADA);\n"
               "                        mit --json als ein JSON-Objekt, Zahlen als Zahlen\n"
               "  pcap start [--packets N | --time 1h30s] [--filter all@ADRESSE ...] [--name NAME]\n"
               "                        eine Paketaufzeichnung auf dem Gerät starten (Vorgabe 1 Stunde)\n"
               "  pcap ls               die Paketaufzeichnungen des Geräts auflisten\n"
               "  pcap get NAME [--out DATEI]\n"
               "                        eine Aufzeichnung laden (über den Scratchpad)\n"
               "  pcap rm NAME          eine Aufzeichnung auf dem Gerät löschen\n",
               to);
}

bool ParseCli(int argc, char** argv, CliOptions& out, std::string& error) {
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    out.link.Folders.Ini =
        withSeparator((base.isEmpty() ? QDir::homePath() + "/.ferroctl" : base).toStdString());
    out.link.Folders.Tmp = withSeparator(QDir::tempPath().toStdString());
    QString data = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    out.link.Folders.Data =
        withSeparator((data.isEmpty() ? QDir::homePath() : data).toStdString() + "/Ferro");
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& dst) {
            if (i + 1 >= argc) {
                error = "Option " + a + " erwartet einen Wert.";
                return false;
            }
            dst = argv[++i];
            return true;
        };
        if (a == "-h" || a == "--help") {
            out.help = true;
            continue;
        }
        // Options may also follow the command; what is not an option is an argument.
        // The options of one command stay with its arguments.
        const bool commandOption = a == "--count" || a == "--csv" || a == "--comtrade" || a == "--columns" ||
                                   a == "--setup" || a == "--level" || a == "--send" || a == "--backup" ||
                                   a == "--reboot-timeout" || a == "--json" || a == "--packets" ||
                                   a == "--time" || a == "--filter" || a == "--name" || a == "--out" ||
                                   a == "--device" || a == "--class" || a == "--events" || a == "--deadline" ||
                                   a == "--pdf";
        if (!out.command.empty() && a != "-v" && (a.rfind("--", 0) != 0 || commandOption)) {
            out.args.push_back(a);
            continue;
        }
        std::string v;
        if (a == "--host") {
            if (!value(out.link.Address)) return false;
        } else if (a == "--port") {
            if (!value(v)) return false;
            if (!toPort(v, out.link.Port)) {
                error = "Ungültiger Port: " + v;
                return false;
            }
        } else if (a == "--ipv6") {
            out.link.IpVer = ferro::ipverV6;
        } else if (a == "--serial") {
            if (!value(out.link.SerialDevice)) return false;
        } else if (a == "--ssh") {
            out.link.Transport = ferro::TTransport::Ssh;
        } else if (a == "--user") {
            if (!value(out.link.SshUser)) return false;
        } else if (a == "--password") {
            if (!value(out.link.SshPassword)) return false;
        } else if (a == "--ini-dir") {
            if (!value(v)) return false;
            out.link.Folders.Ini = withSeparator(v);
        } else if (a == "--data-dir") {
            if (!value(v)) return false;
            out.link.Folders.Data = withSeparator(v);
        } else if (a == "--timeout") {
            if (!value(v)) return false;
            char* end = nullptr;
            const long ms = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || ms < 1 || ms > 3600000) {
                error = "Ungültiges Zeitlimit: " + v + " (Millisekunden, 1 bis 3600000)";
                return false;
            }
            out.link.ConnectTimeoutMs = int(ms);
        } else if (a == "--lang") {
            if (!value(out.langFile)) return false;
        } else if (a == "--yes") {
            out.yes = true;
        } else if (a == "--ftp") {
            out.ftp = true;
            out.link.Ftp = true;
        } else if (a == "--ftp-port") {
            if (!value(v)) return false;
            if (!toPort(v, out.link.FtpPort)) {
                error = "Ungültiger Port: " + v;
                return false;
            }
        } else if (a == "-v") {
            out.verbose = true;
        } else if (!a.empty() && a[0] == '-') {
            error = "Unbekannte Option: " + a;
            return false;
        } else {
            out.command = a;
        }
    }
    if (out.help) return true;
    if (out.command.empty()) {
        error = "Kein Kommando angegeben.";
        return false;
    }
    if (!out.link.SerialDevice.empty()) out.link.Transport = ferro::TTransport::Serial;
    return true;
}

} // namespace ferroctl
