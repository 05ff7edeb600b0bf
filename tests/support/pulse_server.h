#pragma once
// A PulseAudio server of the test's own (on a private runtime folder and
// native socket, with two null sinks "first" and "second"), driven with pactl.
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

// One pulseaudio process on a private runtime folder and native socket.
class PulseServer {
public:
    explicit PulseServer(const std::filesystem::path& dir) : dir_(dir) {}
    ~PulseServer() { stop(); }

    std::string address() const { return "unix:" + (dir_ / "native").string(); }

    // True once the server answers.
    bool start() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString dir = QString::fromStdString(dir_.string());
        env.insert("HOME", dir);
        env.insert("XDG_RUNTIME_DIR", dir);
        env.insert("XDG_CONFIG_HOME", dir + "/config");
        env.insert("PULSE_RUNTIME_PATH", dir + "/runtime");
        env.insert("PULSE_STATE_PATH", dir + "/state");
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // As root (in CI) it only warns; no pid file, priority or realtime
        // changes, and it never exits on its own.
        process_.start(
            "pulseaudio",
            {"-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--high-priority=no", "--realtime=no", "--log-level=error", "-L",
             "module-native-protocol-unix auth-anonymous=1 socket=" + dir + "/native", "-L",
             "module-null-sink sink_name=first sink_properties=device.description=First", "-L",
             "module-null-sink sink_name=second sink_properties=device.description=Second"});
        if (!process_.waitForStarted(5000)) return false;
        for (int i = 0; i < 200; ++i) {
            if (pactl({"info"}).has_value()) return true;
            if (process_.state() != QProcess::Running) return false;
            QThread::msleep(50);
        }
        return false;
    }

    // Ends this server (by its own process id) and waits for it.
    void stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    // pactl's output, none when it failed.
    std::optional<std::string> pactl(const QStringList& arguments) const {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PULSE_SERVER", QString::fromStdString(address()));
        env.insert("HOME", QString::fromStdString(dir_.string()));
        tool.setProcessEnvironment(env);
        tool.start("pactl", arguments);
        if (!tool.waitForFinished(5000) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0)
            return std::nullopt;
        return tool.readAllStandardOutput().toStdString();
    }

    // The sink's raw channel volumes.
    std::vector<int> channels(const QString& sink) const {
        std::vector<int> out;
        const QString text = QString::fromStdString(pactl({"get-sink-volume", sink}).value_or(""));
        auto it = QRegularExpression(R"((\d+) /)").globalMatch(text);
        while (it.hasNext()) out.push_back(it.next().captured(1).toInt());
        return out;
    }
    bool muted(const QString& sink) const {
        return pactl({"get-sink-mute", sink}).value_or("").find("yes") != std::string::npos;
    }

private:
    std::filesystem::path dir_;
    QProcess process_;
};

}  // namespace tarn
