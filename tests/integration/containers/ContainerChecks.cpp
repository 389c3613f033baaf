// SPDX-License-Identifier: GPL-3.0-or-later
#include "ContainerChecks.h"

#include <nlohmann/json.hpp>

#include "services/linux/EngineApi.h"
#include "support/DockerEngine.h"

namespace wharvel::test {

std::optional<bool> containerRunning(const std::string& id)
{
    const EngineResponse response =
        EngineApi(DockerEngine::socketPath).get("/containers/" + id + "/json");
    if (response.error != EngineApiError::none || response.status != 200)
        return std::nullopt;
    const auto inspection = nlohmann::json::parse(response.body, nullptr, false);
    if (!inspection.is_object() || !inspection.contains("State") ||
        !inspection["State"].is_object() || !inspection["State"].contains("Running") ||
        !inspection["State"]["Running"].is_boolean())
        return std::nullopt;
    return inspection["State"]["Running"].get<bool>();
}

} // namespace wharvel::test
